#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FakeConfluence.h"
#include "TestCertificate.h"
#include "confluence/ConfluenceClient.h"
#include "platform/HttpTransport.h"

namespace folioport {
namespace {

using fake::FakeConfluence;
using fake::Fault;
using fake::QueryItems;
using fake::SiteData;
using nlohmann::json;

const std::string goodAuthorization = "Basic bWlhQGV4YW1wbGUuY29tOnRlc3QtdG9rZW4=";  // mia@example.com:test-token

/// Runs every test over plain HTTP and over HTTPS with a certificate made for this run.
class ClientTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        platform::HttpTransport::configure({.certificateAuthorityFile = testing::testCertificate().certificateFile});
    }

    std::unique_ptr<FakeConfluence> startSite(SiteData data = SiteData::minimal()) {
        fake::FakeOptions options;
        if (GetParam()) {
            const auto& certificate = testing::testCertificate();
            options.tls = fake::TlsFiles{certificate.certificateFile, certificate.privateKeyFile};
        }
        auto site = FakeConfluence::start(std::move(data), options);
        if (!site) ADD_FAILURE() << site.error();
        return site ? std::move(*site) : nullptr;
    }

    static ConfluenceClient clientFor(const FakeConfluence& site, std::string token = "test-token") {
        return ConfluenceClient({site.baseURL() + "/wiki/", "mia@example.com", std::move(token)});
    }
};

INSTANTIATE_TEST_SUITE_P(Transport, ClientTest, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "https" : "http"; });

SiteData siteWithSpaces(int count) {
    SiteData data = SiteData::minimal();
    data.spaces.clear();
    data.pages.clear();
    for (int i = 0; i < count; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "S%03d", i);
        data.spaces.push_back({std::to_string(70000 + i), key, std::string("Space ") + key});
    }
    return data;
}

/// The error of a failed operation; nothing when it succeeded.
template <class T>
std::optional<ConfluenceError> failure(const std::expected<T, ConfluenceError>& result) {
    if (result) return std::nullopt;
    return result.error();
}

struct OperationRow {
    const char* name;
    std::function<bool(const ConfluenceClient&)> call;  // true when the operation succeeded
    const char* method;
    const char* path;
    QueryItems query;
    json body;  // null when none is expected
};

TEST_P(ClientTest, EveryOperationSendsItsExactRequest) {
    const std::vector<OperationRow> rows = {
        {"current user", [](auto& c) { return c.currentUser().has_value(); }, "GET", "/wiki/rest/api/user/current", {}, {}},
        {"spaces", [](auto& c) { return c.spaces(10).has_value(); }, "GET", "/wiki/api/v2/spaces",
         {{"status", "current"}, {"sort", "name"}, {"limit", "10"}}, {}},
        {"pages of a space", [](auto& c) { return c.pages("65537", 5).has_value(); }, "GET", "/wiki/api/v2/pages",
         {{"status", "current"}, {"sort", "-modified-date"}, {"limit", "5"}, {"space-id", "65537"}}, {}},
        {"pages of an empty space id", [](auto& c) { return c.pages("", 600).has_value(); }, "GET",
         "/wiki/api/v2/pages", {{"status", "current"}, {"sort", "-modified-date"}, {"limit", "250"}}, {}},
        {"space by padded key", [](auto& c) { return c.space(" ENG\t").has_value(); }, "GET", "/wiki/api/v2/spaces",
         {{"keys", "ENG"}, {"limit", "1"}}, {}},
        {"page with body", [](auto& c) { return c.page("98306", true).has_value(); }, "GET",
         "/wiki/api/v2/pages/98306", {{"body-format", "storage"}}, {}},
        {"page without body", [](auto& c) { return c.page("98306", false).has_value(); }, "GET",
         "/wiki/api/v2/pages/98306", {}, {}},
        {"page by title", [](auto& c) { return c.page("Roadmap for Q3", "65537", true).has_value(); }, "GET",
         "/wiki/api/v2/pages",
         {{"title", "Roadmap for Q3"}, {"space-id", "65537"}, {"status", "current"}, {"limit", "2"},
          {"body-format", "storage"}},
         {}},
        {"create under a parent",
         [](auto& c) { return c.createPage("65537", "New", "<p>x</p>", std::string("98305")).has_value(); }, "POST",
         "/wiki/api/v2/pages", {},
         {{"spaceId", "65537"}, {"status", "current"}, {"title", "New"},
          {"body", {{"representation", "storage"}, {"value", "<p>x</p>"}}}, {"parentId", "98305"}}},
        {"create with an empty parent",
         [](auto& c) { return c.createPage("65537", "New", "<p>x</p>", std::string()).has_value(); }, "POST",
         "/wiki/api/v2/pages", {},
         {{"spaceId", "65537"}, {"status", "current"}, {"title", "New"},
          {"body", {{"representation", "storage"}, {"value", "<p>x</p>"}}}}},
        {"create with a title that is not UTF-8",
         [](auto& c) { return c.createPage("65537", "Bad \xff", "<p/>", std::nullopt).has_value(); }, "POST",
         "/wiki/api/v2/pages", {},
         {{"spaceId", "65537"}, {"status", "current"}, {"title", "Bad \xEF\xBF\xBD"},
          {"body", {{"representation", "storage"}, {"value", "<p/>"}}}}},
        {"update with a note",
         [](auto& c) { return c.updatePage("98306", "Roadmap", "<p>y</p>", 7, std::string("why")).has_value(); },
         "PUT", "/wiki/api/v2/pages/98306", {},
         {{"id", "98306"}, {"status", "current"}, {"title", "Roadmap"},
          {"body", {{"representation", "storage"}, {"value", "<p>y</p>"}}},
          {"version", {{"number", 8}, {"message", "why"}}}}},
        {"update with an empty note",
         [](auto& c) { return c.updatePage("98306", "Roadmap", "<p>y</p>", 7, std::string()).has_value(); }, "PUT",
         "/wiki/api/v2/pages/98306", {},
         {{"id", "98306"}, {"status", "current"}, {"title", "Roadmap"},
          {"body", {{"representation", "storage"}, {"value", "<p>y</p>"}}}, {"version", {{"number", 8}}}}},
        {"trash", [](auto& c) { return c.deletePage("98307", false).has_value(); }, "DELETE",
         "/wiki/api/v2/pages/98307", {}, {}},
        {"search in a padded space",
         [](auto& c) { return c.search("say \"hi\"", std::string(" ENG "), 500).has_value(); }, "GET",
         "/wiki/rest/api/search",
         {{"cql", R"(type = page AND text ~ "say \"hi\"" AND space = "ENG" ORDER BY lastmodified DESC)"},
          {"limit", "100"}},
         {}},
        {"search ending in a backslash", [](auto& c) { return c.search("C:\\temp\\", std::nullopt, 5).has_value(); },
         "GET", "/wiki/rest/api/search",
         {{"cql", R"(type = page AND text ~ "C:\\temp\\" ORDER BY lastmodified DESC)"}, {"limit", "5"}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto site = startSite();
        ASSERT_TRUE(site);
        EXPECT_TRUE(row.call(clientFor(*site)));
        auto log = site->requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, row.method);
        EXPECT_EQ(log[0].path, row.path);
        EXPECT_EQ(log[0].query, row.query);
        EXPECT_EQ(log[0].authorization, goodAuthorization);
        if (row.body.is_null()) {
            EXPECT_EQ(log[0].body, "");
        } else {
            EXPECT_EQ(json::parse(log[0].body), row.body);
        }
    }
}

TEST_P(ClientTest, PagingFollowsEveryLinkFormAndCutsAtTheCap) {
    const std::pair<const char*, fake::NextLinkStyle> styles[] = {{"/wiki/api/v2/…", fake::NextLinkStyle::wikiPath},
                                                                  {"/api/v2/…", fake::NextLinkStyle::apiPath},
                                                                  {"absolute", fake::NextLinkStyle::absolute}};
    for (const auto& [name, style] : styles) {
        SCOPED_TRACE(name);
        auto site = startSite(siteWithSpaces(320));
        ASSERT_TRUE(site);
        site->setNextLinkStyle(style);
        auto spaces = clientFor(*site).spaces(300);
        ASSERT_TRUE(spaces) << describe(spaces.error());
        ASSERT_EQ(spaces->size(), 300u);
        EXPECT_EQ(spaces->front().key, "S000");
        EXPECT_EQ(spaces->back().key, "S299");
        auto log = site->requests();
        ASSERT_EQ(log.size(), 2u);
        const QueryItems first = {{"status", "current"}, {"sort", "name"}, {"limit", "250"}};
        EXPECT_EQ(log[0].query, first);
        EXPECT_EQ(log[1].path, "/wiki/api/v2/spaces");
        QueryItems followUp = first;
        followUp.emplace_back("cursor", log[1].query.back().second);
        EXPECT_EQ(log[1].query, followUp) << "the follow-up repeats nothing but the link's own items";
    }
}

TEST_P(ClientTest, PagingStopsWhenABatchLinksBackToItself) {
    auto site = startSite();
    ASSERT_TRUE(site);
    site->inject({.kind = Fault::Kind::status,
                  .status = 200,
                  .body = R"({"results": [{"id": "1", "key": "LOOP"}], "_links": {"next": "/wiki/api/v2/spaces?x=1"}})",
                  .count = 50});
    auto spaces = clientFor(*site).spaces(100);
    ASSERT_TRUE(spaces) << describe(spaces.error());
    EXPECT_EQ(spaces->size(), 2u);
    EXPECT_EQ(site->requests().size(), 2u);
}

TEST_P(ClientTest, NothingToAskForSendsNothing) {
    auto site = startSite();
    ASSERT_TRUE(site);
    auto client = clientFor(*site);
    EXPECT_EQ(describe(client.space(" \t").error()), "No space with key ''.");
    EXPECT_EQ(client.spaces(0).value().size(), 0u);
    EXPECT_EQ(client.pages(std::nullopt, -1).value().size(), 0u);
    EXPECT_EQ(client.search("roadmap", std::nullopt, 0).value().size(), 0u);
    EXPECT_TRUE(site->requests().empty());
}

TEST_P(ClientTest, FailuresBecomeTheirSentences) {
    const std::string longBody = std::string(299, 'x') + "é" + std::string(700, 'y');
    struct Row {
        const char* name;
        std::optional<Fault> fault;
        std::string token;
        std::function<std::optional<ConfluenceError>(const ConfluenceClient&)> call;
        std::string description;
    };
    auto pageRead = [](const ConfluenceClient& c) { return failure(c.page("98306", true)); };
    auto fault = [](Fault::Kind kind, int status, std::string body = {}) {
        Fault f;
        f.kind = kind;
        f.status = status;
        f.body = std::move(body);
        return f;
    };
    const std::vector<Row> rows = {
        {"wrong token", std::nullopt, "stale", pageRead,
         "Confluence returned HTTP 401. Authentication failed — check your email and API token."},
        {"forbidden", fault(Fault::Kind::status, 403), "test-token", pageRead,
         "Confluence returned HTTP 403. Access denied — your account may lack permission on this space or page."},
        {"missing page", std::nullopt, "test-token",
         [](auto& c) { return failure(c.page("4242", false)); },
         "Confluence returned HTTP 404. Not found — check the site URL, space key or page id."},
        {"stale version", std::nullopt, "test-token",
         [](auto& c) { return failure(c.updatePage("98306", "T", "<p/>", 6, std::nullopt)); },
         "Confluence returned HTTP 409. Version conflict — the page changed since it was loaded. Reload it and try "
         "again."},
        {"long 500 body cut at 300 characters", fault(Fault::Kind::status, 500, longBody), "test-token", pageRead,
         "Confluence returned HTTP 500. " + std::string(299, 'x') + "é"},
        {"non-UTF-8 body", fault(Fault::Kind::nonUtf8Body, 502), "test-token", pageRead, "Confluence returned HTTP 502. "},
        {"empty 2xx body", fault(Fault::Kind::emptyBody, 200), "test-token", pageRead, ""},
        {"malformed 2xx body", fault(Fault::Kind::malformedJson, 200), "test-token", pageRead, ""},
        {"dropped connection", fault(Fault::Kind::dropConnection, 200), "test-token", pageRead, ""},
        {"missing space key", std::nullopt, "test-token",
         [](auto& c) { return failure(c.space("NOPE ")); }, "No space with key 'NOPE'."},
        {"missing title", std::nullopt, "test-token",
         [](auto& c) { return failure(c.page("Nope", "65537", false)); },
         "No page titled 'Nope' in that space."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto site = startSite();
        ASSERT_TRUE(site);
        if (row.fault) site->inject(*row.fault);
        std::optional<ConfluenceError> error = row.call(clientFor(*site, row.token));
        ASSERT_TRUE(error);
        std::string description = describe(*error);
        if (row.description.empty()) {
            // Decoding and transport texts are the decoder's and libcurl's own; only their kind is fixed.
            bool transport = row.fault->kind == Fault::Kind::dropConnection;
            EXPECT_EQ(error->kind, transport ? ConfluenceError::Kind::network : ConfluenceError::Kind::decoding)
                << description;
        } else {
            EXPECT_EQ(description, row.description);
        }
    }
}

TEST_P(ClientTest, DeleteSucceedsOnAnEmptyAnswerAndPurgesOnlyFromTheTrash) {
    auto site = startSite();
    ASSERT_TRUE(site);
    auto client = clientFor(*site);
    ASSERT_TRUE(client.deletePage("98307", false));
    EXPECT_EQ(site->withData([](SiteData& d) { return d.pageById("98307")->status; }), "trashed");
    ASSERT_TRUE(client.deletePage("98307", true));
    EXPECT_EQ(site->withData([](SiteData& d) { return d.pageById("98307"); }), nullptr);
    EXPECT_EQ(site->requests().back().query, (QueryItems{{"purge", "true"}}));
}

TEST_P(ClientTest, IdentifiersStayOnePathSegment) {
    const std::pair<std::string, std::string> rows[] = {
        {"98305/../98306", "/wiki/api/v2/pages/98305%2F%2E%2E%2F98306"},
        {"..", "/wiki/api/v2/pages/%2E%2E"},
        {"98305?purge=true", "/wiki/api/v2/pages/98305%3Fpurge%3Dtrue"},
        {"98305#x", "/wiki/api/v2/pages/98305%23x"},
    };
    for (const auto& [id, path] : rows) {
        SCOPED_TRACE(id);
        auto site = startSite();
        ASSERT_TRUE(site);
        auto deleted = clientFor(*site).deletePage(id, false);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().status, 400);
        ASSERT_EQ(site->requests().size(), 1u);
        EXPECT_EQ(site->requests()[0].path, path);
        EXPECT_TRUE(site->requests()[0].query.empty());
        EXPECT_EQ(site->withData([](SiteData& d) { return d.pageById("98305")->status; }), "current");
    }
}

TEST_P(ClientTest, UpdateStoresTheNextVersion) {
    auto site = startSite();
    ASSERT_TRUE(site);
    auto updated = clientFor(*site).updatePage("98306", "Roadmap", "<p>new</p>", 7, std::string("note"));
    ASSERT_TRUE(updated) << describe(updated.error());
    EXPECT_EQ(updated->version->number, 8);
    EXPECT_EQ(site->withData([](SiteData& d) { return d.pageById("98306")->body; }), "<p>new</p>");
}

TEST_P(ClientTest, SearchReturnsHighlightedHitsNewestFirst) {
    auto site = startSite();
    ASSERT_TRUE(site);
    auto client = clientFor(*site);
    auto hits = client.search("roadmap", std::string("ENG"), 10);
    ASSERT_TRUE(hits) << describe(hits.error());
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ(hits->front().id(), "98306");
    EXPECT_NE(hits->front().excerpt->find("@@@hl@@@Roadmap@@@endhl@@@"), std::string::npos);
    EXPECT_EQ(client.webURL(hits->front()), site->baseURL() + "/wiki/spaces/ENG/pages/98306/Roadmap+for+Q3");
}

TEST_P(ClientTest, TestConnectionAnswersOneSentence) {
    auto site = startSite();
    ASSERT_TRUE(site);
    EXPECT_EQ(clientFor(*site).testConnection(), "Connected as Mia Krystof.");
    site->clearRequests();
    EXPECT_EQ(clientFor(*site, "wrong").testConnection(),
              "Confluence returned HTTP 401. Authentication failed — check your email and API token.");
    auto log = site->requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/wiki/api/v2/spaces");
    site->inject({.kind = Fault::Kind::status, .status = 500});
    EXPECT_EQ(clientFor(*site).testConnection(), "Connected. First visible space: ENG.");
}

TEST_P(ClientTest, AnIncompleteConfigSendsNothing) {
    auto site = startSite();
    ASSERT_TRUE(site);
    auto client = clientFor(*site, "");
    EXPECT_EQ(client.pages(std::nullopt, 10).error(), ConfluenceError::notConfigured());
    EXPECT_EQ(client.search("x", std::nullopt, 0).error(), ConfluenceError::notConfigured());
    EXPECT_EQ(client.testConnection(),
              "Confluence is not configured. Open Settings and enter your site, email and API token.");
    EXPECT_TRUE(site->requests().empty());
}

TEST_P(ClientTest, StoppingAbortsAnInFlightRequestPromptly) {
    auto site = startSite();
    ASSERT_TRUE(site);
    site->setLatency(std::chrono::seconds(10));
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    auto user = clientFor(*site).currentUser(stop.get_token());
    auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(user);
    EXPECT_EQ(user.error().kind, ConfluenceError::Kind::network);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
}

TEST(ClientPooling, OneOperationReusesOneTlsConnection) {
    const auto& certificate = testing::testCertificate();
    platform::HttpTransport::configure({.certificateAuthorityFile = certificate.certificateFile});
    auto site = FakeConfluence::start(siteWithSpaces(600),
                                      {.tls = fake::TlsFiles{certificate.certificateFile, certificate.privateKeyFile}});
    ASSERT_TRUE(site);
    ConfluenceClient client({(*site)->baseURL(), "mia@example.com", "test-token"});
    ASSERT_EQ(client.spaces(600).value().size(), 600u);  // three batches
    ASSERT_TRUE(client.currentUser());
    EXPECT_EQ((*site)->tlsHandshakes(), 1);
}

TEST(ClientPooling, ConcurrentOperationsShareThePoolSafely) {
    const auto& certificate = testing::testCertificate();
    platform::HttpTransport::configure({.certificateAuthorityFile = certificate.certificateFile});
    auto site = FakeConfluence::start(SiteData::minimal(),
                                      {.tls = fake::TlsFiles{certificate.certificateFile, certificate.privateKeyFile}});
    ASSERT_TRUE(site);
    const ConfluenceClient client({(*site)->baseURL(), "mia@example.com", "test-token"});
    constexpr int threads = 6, rounds = 10;
    std::atomic<int> successes = 0;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) successes += client.spaces(5).has_value() ? 1 : 0;
            });
    }
    EXPECT_EQ(successes, threads * rounds);
    EXPECT_LE((*site)->tlsHandshakes(), threads);
}

TEST(ClientAddresses, BadSiteAddressFailsBeforeSending) {
    ConfluenceClient client({"https://exa mple.com", "mia@example.com", "token"});
    EXPECT_EQ(client.currentUser().error(), ConfluenceError::badURL());
}

TEST(ClientAddresses, WebAddressesPreferTheServersLinks) {
    ConfluenceClient client({"acme.example/", "mia@example.com", "token"});
    auto page = [](std::optional<Links> links) { return Page{.id = "7", .links = std::move(links)}; };
    const std::pair<Page, std::string> pages[] = {
        {page(Links{.webui = "/spaces/ENG/pages/7/T"}), "https://acme.example/wiki/spaces/ENG/pages/7/T"},
        {page(Links{.webui = "/x", .base = "https://b.example/wiki"}), "https://b.example/wiki/x"},
        {page(Links{.webui = "https://c.example/p"}), "https://c.example/p"},
        {page(Links{.webui = ""}), "https://acme.example/wiki/pages/viewpage.action?pageId=7"},
        {page(std::nullopt), "https://acme.example/wiki/pages/viewpage.action?pageId=7"},
    };
    for (const auto& [input, expected] : pages) EXPECT_EQ(client.webURL(input), expected);
    const std::pair<SearchResult, std::string> results[] = {
        {{.url = "/spaces/ENG/pages/7"}, "https://acme.example/wiki/spaces/ENG/pages/7"},
        {{.url = "http://d.example/p", .content = SearchContent{.id = "8"}}, "http://d.example/p"},
        {{.content = SearchContent{.id = "8"}}, "https://acme.example/wiki/pages/viewpage.action?pageId=8"},
        {{}, "https://acme.example/wiki"},
    };
    for (const auto& [input, expected] : results) EXPECT_EQ(client.webURL(input), expected);
}

}  // namespace
}  // namespace folioport
