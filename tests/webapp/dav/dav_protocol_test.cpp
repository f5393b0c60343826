// The parts of WebDAV that no client run reaches on its own: the lock table's
// time-outs and conflicts, and the request readers' refusals.
#include "webapp/dav/basic_credentials.h"
#include "webapp/dav/dav_headers.h"
#include "webapp/dav/dav_request_body.h"
#include "webapp/dav/lock_table.h"
#include "webapp/dav/xml_document.h"

#include <gtest/gtest.h>

namespace Velto::Corvane {
namespace {

DavLock Lock(std::string key, bool infinite, bool exclusive, std::uint64_t seconds = 60) {
    DavLock lock;
    lock.key = std::move(key);
    lock.infinite = infinite;
    lock.exclusive = exclusive;
    lock.timeoutSeconds = seconds;
    return lock;
}

TEST(DavLockTable, ConflictsFollowScopeAndDepth) {
    LockTable table;
    const std::uint64_t now = 1'000;
    const auto folder = table.Create(Lock("s/a", true, false), now);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->token.starts_with("opaquelocktoken:"));
    // Shared locks stack; an exclusive one anywhere under a locked folder,
    // or over it, does not.
    EXPECT_TRUE(table.Create(Lock("s/a", false, false), now));
    EXPECT_FALSE(table.Create(Lock("s/a/b/c", false, true), now));
    EXPECT_FALSE(table.Create(Lock("s/", true, true), now));
    // A neighbour whose name merely begins the same is another item.
    EXPECT_TRUE(table.Create(Lock("s/ab", false, true), now));
    EXPECT_EQ(table.Covering("s/a/b/c", now).size(), 1u);
    EXPECT_EQ(table.Affecting("s/", now).size(), 3u);
    // Released only through a resource the lock covers.
    EXPECT_FALSE(table.Remove(folder->token, "s/ab", now));
    EXPECT_TRUE(table.Remove(folder->token, "s/a/b", now));
    EXPECT_TRUE(table.Create(Lock("s/a/b/c", false, true), now));
}

TEST(DavLockTable, LocksEndWithTheirTimeOutUnlessRefreshed) {
    LockTable table;
    const auto kept = table.Create(Lock("s/kept", false, true, 10), 0);
    const auto lapsed = table.Create(Lock("s/lapsed", false, true, 10), 0);
    ASSERT_TRUE(kept && lapsed);
    EXPECT_TRUE(table.Refresh(kept->token, "s/kept", 10, 9'000));
    EXPECT_FALSE(table.Refresh(lapsed->token, "s/kept", 10, 9'000)); // not its resource
    EXPECT_EQ(table.Covering("s/lapsed", 10'000).size(), 0u);
    EXPECT_EQ(table.Covering("s/kept", 18'999).size(), 1u);
    EXPECT_EQ(table.Covering("s/kept", 19'000).size(), 0u);
    table.Create(Lock("s/x/y", false, true), 0);
    table.RemoveWithin("s/x");
    EXPECT_TRUE(table.Affecting("s/x", 0).empty());
}

TEST(DavHeaders, IfHeaderListsAndRefusals) {
    const auto lists = ParseIfHeader("<http://h/dav/s/a> (<opaquelocktoken:1> [\"e1\"]) (Not "
                                     "<DAV:no-lock>) <http://h/dav/s/b> (Not [W/\"e2\"])");
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 3u);
    EXPECT_EQ((*lists)[0].resource, "http://h/dav/s/a");
    EXPECT_EQ((*lists)[0].conditions[0].value, "opaquelocktoken:1");
    EXPECT_TRUE((*lists)[0].conditions[1].isEtag);
    EXPECT_TRUE((*lists)[1].conditions[0].negated);
    EXPECT_EQ((*lists)[2].resource, "http://h/dav/s/b");
    EXPECT_EQ((*lists)[2].conditions[0].value, "W/\"e2\"");
    for (const char* bad : {"", "()", "(<a>", "<x>", "(Not)", "(<>)", "(<a>) junk", "([x)"})
        EXPECT_FALSE(ParseIfHeader(bad)) << bad;
}

TEST(DavHeaders, DestinationDepthOverwriteTimeout) {
    EXPECT_EQ(DestinationPath("http://h:1/dav/s/a%20b?q#f", "h:1"), "/dav/s/a%20b");
    EXPECT_EQ(DestinationPath("HTTPS://H:1", "h:1"), "/");
    EXPECT_EQ(DestinationPath("/dav/s/x", "h"), "/dav/s/x");
    for (const char* bad : {"http://other/dav/s", "http://u@h/dav/s", "ftp://h/dav/s", "dav/s", ""})
        EXPECT_FALSE(DestinationPath(bad, "h")) << bad;
    const std::string depths[] = {"0", "1", "Infinity", "2"};
    EXPECT_EQ(ParseDepth(&depths[0], DavDepth::One), DavDepth::Zero);
    EXPECT_EQ(ParseDepth(&depths[2], DavDepth::One), DavDepth::Infinity);
    EXPECT_FALSE(ParseDepth(&depths[3], DavDepth::One));
    EXPECT_EQ(ParseDepth(nullptr, DavDepth::One), DavDepth::One);
    const std::string overwrite = "F";
    EXPECT_EQ(ParseOverwrite(&overwrite), false);
    EXPECT_EQ(ParseOverwrite(nullptr), true);
    const std::string timeouts[] = {"Second-30", "Infinite, Second-4100000000",
                                    "Second-x, Second-5", "Second-99999999999999999999",
                                    "nonsense"};
    EXPECT_EQ(ParseTimeout(&timeouts[0], 7, 3600), 30u);
    EXPECT_EQ(ParseTimeout(&timeouts[1], 7, 3600), 3600u);
    EXPECT_EQ(ParseTimeout(&timeouts[2], 7, 3600), 5u);
    EXPECT_EQ(ParseTimeout(&timeouts[3], 7, 3600), 3600u);
    EXPECT_EQ(ParseTimeout(&timeouts[4], 7, 3600), 7u);
}

TEST(DavBodies, NamespacesValuesAndRefusals) {
    const auto patch = ParseProppatch(
        R"(<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:z="urn:z">)"
        R"(<D:set><D:prop><z:color xml:lang="ko">파랑 &amp; <b xmlns="urn:b">굵게</b></z:color></D:prop></D:set>)"
        R"(<D:remove><D:prop><z:gone/></D:prop></D:remove></D:propertyupdate>)");
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->size(), 2u);
    EXPECT_EQ((*patch)[0].name, (DavPropertyName{"urn:z", "color"}));
    EXPECT_EQ((*patch)[0].text, "파랑 & ");
    // The value reads back as the same XML wherever it is put.
    const auto reread =
        ParseXmlDocument("<w xmlns:n0=\"urn:other\">" + (*patch)[0].valueXml + "</w>");
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->children.size(), 1u);
    EXPECT_TRUE(reread->children[0].Is("urn:b", "b"));
    EXPECT_EQ(reread->children[0].Text(), "굵게");
    EXPECT_TRUE((*patch)[1].remove);

    const char* refused[] = {
        R"(<D:propfind xmlns:D="DAV:"><D:prop><bar:foo xmlns:bar=""/></D:prop></D:propfind>)",
        R"(<D:propfind xmlns:D="DAV:"><x:prop/></D:propfind>)",
        R"(<!DOCTYPE a [<!ENTITY e "x">]><propfind xmlns="DAV:"><allprop/></propfind>)",
        R"(<propfind xmlns="DAV:"><allprop></propfind>)",
        R"(<propfind xmlns="DAV:"><allprop/></propfind><extra/>)",
        R"(<propfind xmlns="DAV:">&unknown;<allprop/></propfind>)",
        "<propfind xmlns=\"DAV:\">\xff<allprop/></propfind>",
        R"(<propfind xmlns="urn:not-dav"><allprop/></propfind>)",
    };
    for (const char* body : refused)
        EXPECT_FALSE(ParsePropfind(body)) << body;
    std::string deep;
    for (std::size_t i = 0; i <= kMaxXmlDepth; ++i)
        deep += "<a>";
    EXPECT_FALSE(ParseXmlDocument(deep));
    EXPECT_EQ(ParsePropfind("  \r\n")->kind, PropfindRequest::Kind::AllProp);
    const auto lock = ParseLockInfo(R"(<lockinfo xmlns="DAV:"><lockscope><shared/></lockscope>)"
                                    R"(<locktype><write/></locktype><owner>me</owner></lockinfo>)");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(lock->exclusive);
    EXPECT_EQ(lock->ownerXml, "me");
}

TEST(DavCredentials, BasicHeaders) {
    const auto kim = ParseBasicAuthorization("basic a2ltOnJpZ2h0OmhvcnNl");
    ASSERT_TRUE(kim);
    EXPECT_EQ(kim->name, "kim");
    EXPECT_EQ(kim->password, "right:horse"); // only the first ":" splits
    EXPECT_EQ(ParseBasicAuthorization("Basic 6rmAOuyVlO2YuA==")->name, "김");
    for (const char* bad : {"Bearer a2ltOng=", "Basic a2lt", "Basic !!!!", "Basic /zp4", "Basic"})
        EXPECT_FALSE(ParseBasicAuthorization(bad)) << bad;
}

} // namespace
} // namespace Velto::Corvane
