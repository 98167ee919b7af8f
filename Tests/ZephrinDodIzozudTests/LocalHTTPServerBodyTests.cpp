/*
 * Drives the local HTTP server over real sockets to test how it takes in request bodies. The tests
 * cover the body size limit checked at the head and while chunks arrive, answers to Expect:
 * 100-continue, moving bodies past a memory threshold into spool files, and the permissions and
 * cleanup of those files. Helpers build bodies whose bytes vary with position, wrap them as
 * Content-Length or chunked requests, read file permission bits and pull the reason code out of a
 * JSON error body. Each case starts its own TestHTTPServer, configured through a callback, and
 * checks the response together with the server's recorded rejections and its spool folder.
 */
#include "LocalHTTPServerTestSupport.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <regex>

namespace zephrin::testing {
namespace {

namespace fs = std::filesystem;

// Bytes that differ from position to position, so a reordered or truncated body shows.
std::string patternBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // Each byte moves seven letters on, with one extra step every 251 bytes, so bytes 0, 1 and 2
    // are "a", "h" and "o", and a shifted or dropped run changes the content rather than repeating
    // it.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string chunked(const std::string& body, std::size_t chunkSize) {
    std::string encoded;
    for (std::size_t offset = 0; offset < body.size(); offset += chunkSize) {
        const std::string piece = body.substr(offset, chunkSize);
        char size[32];
        // Chunk sizes are written in hex: chunked("hello", 3) gives
        // "3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n", and an empty body gives only the closing zero chunk.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        encoded += size + piece + "\r\n";
    }
    return encoded + "0\r\n\r\n";
}

std::string withLength(const std::string& body) {
    return "POST /echo HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string withChunks(const std::string& body, std::size_t chunkSize) {
    return "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body, chunkSize);
}

unsigned modeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // lstat reports a symbolic link itself rather than its target, and the mask keeps only the
    // permission bits, so a regular file with mode 0100600 reads as 0600.
    return status.st_mode & 0777;
}

std::string reasonCodeOf(const std::string& raw) {
    const auto parsed = parseHTTPResponse(raw);
    // Returns a marker when the raw bytes do not parse as a response; json::at throws if the body
    // lacks reason_code.
    if (!parsed) return "<no response>";
    return nlohmann::json::parse(parsed->body).at("reason_code").get<std::string>();
}

TEST(LocalHTTPServerBodyTest, BodyLimitAtTheHeadAndWhileChunksArrive) {
    struct Case {
        std::string name;
        std::string request;
        int status;
        std::string rejection;  // empty when accepted
    };
    const std::vector<Case> cases{
        {"declared one byte over", withLength(patternBytes(1001)), 413, "declared-body-too-large"},
        {"declared exactly the limit", withLength(patternBytes(1000)), 200, ""},
        {"chunks crossing the limit", withChunks(patternBytes(1200), 600), 413, "body-too-large"},
        {"chunks within the limit", withChunks(patternBytes(1000), 300), 200, ""},
    };
    for (const Case& c : cases) {
        TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
            // With a 1000-byte limit and a 100-byte memory threshold, every accepted body in these
            // cases is past the threshold, so the cleanup check below covers the spool path.
            configuration.requestBodyLimitBytes = 1000;
            configuration.bodyStoragePolicy.memoryThresholdBytes = 100;
        });
        const auto response = parseHTTPResponse(exchange(server.port(), c.request));
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->statusCode, c.status) << c.name;
        // The request-id header shows the head was parsed even when the body is refused.
        EXPECT_TRUE(response->header("x-zephrin-request-id")) << c.name << ": a head was read";
        if (c.rejection.empty()) {
            // Both accepted cases carry exactly 1000 bytes, which /echo returns.
            EXPECT_EQ(response->body.size(), c.name.starts_with("declared") ? 1000u : c.name.starts_with("chunks within") ? 1000u : 0u);
        } else {
            EXPECT_EQ(nlohmann::json::parse(response->body).at("reason_code"), "request-too-large") << c.name;
            EXPECT_TRUE(server.hasRejection(c.rejection)) << c.name;
        }
        if (c.rejection == "declared-body-too-large") {
            // A declared length over the limit is refused from the head alone, before any spool
            // directory is asked for.
            EXPECT_EQ(server.spoolDirectoryCalls(), 0) << "no byte of it is stored";
        }
        EXPECT_TRUE(eventually([&] { return server.spoolFiles().empty(); })) << c.name;
    }
}

TEST(LocalHTTPServerBodyTest, AClientThatExpectsContinueIsAskedForItsBodyOrGetsItsFinalStatusAtOnce) {
    using namespace std::chrono_literals;
    constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    struct Case {
        std::string name;
        std::string head;  // sent alone; the body follows only once the server asks for it
        std::string body;
        int status;        // the final status
        bool continues;    // whether the server asks for the body
    };
    const std::vector<Case> cases{
        {"declared length", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "hello", 200, true},
        {"chunked", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\nexpect: 100-Continue\r\n\r\n", "5\r\nhello\r\n0\r\n\r\n",
         200, true},
        {"over the body limit", "POST /echo HTTP/1.1\r\nContent-Length: 1001\r\nExpect: 100-continue\r\n\r\n", "", 413, false},
        {"refused by the head filter", "POST /refused HTTP/1.1\r\nContent-Length: 600\r\nExpect: 100-continue\r\n\r\n", "", 401, false},
        {"locked-out client", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n", "", 429, false},
    };
    for (const Case& c : cases) {
        TestHTTPServer server([](LocalHTTPServerConfiguration& configuration) {
            configuration.requestBodyLimitBytes = 1000;
            configuration.headFilter.screen = [](const HTTPRequest& head) -> std::optional<HTTPResponse> {
                if (head.path == "/refused") return HTTPResponse{401, "text/plain; charset=utf-8", "no", {}};
                return std::nullopt;
            };
        });
        if (c.status == 429) {
            // The test relies on five 401 answers locking this client out, so the Expect request
            // that follows gets 429.
            for (int i = 0; i < 5; ++i) ASSERT_EQ(parseHTTPResponse(exchange(server.port(), "GET /status/401 HTTP/1.1\r\n\r\n"))->statusCode, 401);
        }
        RawHTTPClient client(server.port());
        client.send(c.head);
        // Long before a client gives up waiting (curl waits a second) the server has answered.
        const std::string first = client.receiveWithin(interim.size(), 10s);
        if (c.continues) {
            ASSERT_EQ(first, interim) << c.name;
            client.send(c.body);
            const auto response = parseHTTPResponse(client.readUntilClosed());
            ASSERT_TRUE(response) << c.name;
            EXPECT_EQ(response->statusCode, c.status) << c.name;
            EXPECT_EQ(response->body, "hello") << c.name;
        } else {
            // The final status comes at once, without the body, and no interim response before it.
            const auto response = parseHTTPResponse(first + client.readUntilClosed());
            ASSERT_TRUE(response) << c.name << ": " << first;
            EXPECT_EQ(response->statusCode, c.status) << c.name;
            // Refused requests never start a spool file, since no body was sent.
            EXPECT_EQ(server.spoolDirectoryCalls(), 0) << c.name;
        }
    }

    // Without the expectation, or from an HTTP/1.0 client, no interim response is ever sent.
    TestHTTPServer server;
    // The first request has no Expect header and the second is HTTP/1.0, where the expectation is
    // to be ignored; both must still echo "hi".
    for (const std::string request : {"POST /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi",
                                      "POST /echo HTTP/1.0\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\nhi"}) {
        const std::string raw = exchange(server.port(), request);
        EXPECT_EQ(raw.find("100 Continue"), std::string::npos) << request;
        const auto response = parseHTTPResponse(raw);
        ASSERT_TRUE(response) << raw;
        EXPECT_EQ(response->body, "hi");
    }
}

TEST(LocalHTTPServerBodyTest, BodiesPastTheMemoryThresholdGoToASpoolFileAndArriveIntact) {
    constexpr std::size_t threshold = LocalHTTPRequestBodyStoragePolicy::productionMemoryThresholdBytes;
    struct Case {
        std::string name;
        std::string body;
        bool chunkedTransfer;
        int spoolFilesStarted;
    };
    const std::vector<Case> cases{
        {"exactly the threshold", patternBytes(threshold), false, 0},
        {"declared one byte more", patternBytes(threshold + 1), false, 1},
        {"chunked past the threshold", patternBytes(600000), true, 1},
        {"chunked within the threshold", patternBytes(threshold), true, 0},
        {"no body", "", false, 0},
    };
    for (const Case& c : cases) {
        TestHTTPServer server;
        // A chunk size of 100000 splits the 600000-byte case into six chunks, so the threshold is
        // crossed while chunks arrive rather than at the head.
        const std::string request = c.chunkedTransfer ? withChunks(c.body, 100000) : withLength(c.body);
        const auto response = parseHTTPResponse(exchange(server.port(), request));
        ASSERT_TRUE(response) << c.name;
        EXPECT_EQ(response->statusCode, 200) << c.name;
        // Using EXPECT_TRUE with == keeps a mismatch from printing the whole body.
        EXPECT_TRUE(response->body == c.body) << c.name << ": the body arrives whole and in order";
        // A body exactly at the threshold stays in memory; one byte more, or chunks past it,
        // starts one spool file.
        EXPECT_EQ(server.spoolDirectoryCalls(), c.spoolFilesStarted) << c.name;
        EXPECT_TRUE(server.spoolFiles().empty()) << c.name << ": deleted before the provider ran";
    }
}

TEST(LocalHTTPServerBodyTest, SpoolFilesArePrivateAndGoneWhenTheConnectionEnds) {
    TestHTTPServer server;
    const std::string body = patternBytes(600000);
    RawHTTPClient client(server.port());
    // Only the first 1000 of 600000 declared bytes are sent, so the upload is still open while the
    // spool file is inspected.
    client.send("POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body.substr(0, 1000));
    ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));
    const fs::path file = server.spoolFiles().front();
    // The spool file name is an upper-case hexadecimal UUID with a .body extension.
    EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.body")));
    // The file allows only owner read and write, and its folder only owner access.
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(server.spoolFolder()), 0700u);
    client.send(body.substr(1000));
    const auto response = parseHTTPResponse(client.readUntilClosed());
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->body == body);
    EXPECT_TRUE(server.spoolFiles().empty());

    // A client that goes away in mid-upload leaves nothing behind either.
    {
        RawHTTPClient leaving(server.port());
        leaving.send("POST /echo HTTP/1.1\r\nContent-Length: 600000\r\n\r\n" + body.substr(0, 2000));
        ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));
    }
    EXPECT_TRUE(eventually([&] { return server.spoolFiles().empty(); }));

    // Nor does one refused in mid-body once its chunks pass the limit.
    RawHTTPClient refused(server.port());
    const std::string firstChunk = chunked(body, 600000);
    // The last five bytes of the encoding, the "0\r\n\r\n" terminator, are held back, so the
    // server has the whole first 600000-byte chunk but the request stays open.
    refused.send("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + firstChunk.substr(0, firstChunk.size() - 5));
    ASSERT_TRUE(eventually([&] { return server.spoolFiles().size() == 1; }));
    // Resending the start of the same encoding begins a second chunk that declares another 600000
    // bytes; the test expects the server to refuse as the total passes the body limit, before this
    // chunk completes.
    refused.send(firstChunk.substr(0, firstChunk.size() - 5).substr(0, 500000));
    EXPECT_EQ(reasonCodeOf(refused.readUntilClosed()), "request-too-large");
    EXPECT_TRUE(eventually([&] { return server.spoolFiles().empty(); }));
}

TEST(LocalHTTPServerBodyTest, UnusableSpoolFolderRefusesTheUploadAndLeavesNothing) {
    TemporaryDirectory scratch;
    // A regular file is given as the spool directory, so any attempt to spool into it must fail.
    const fs::path notAFolder = scratch.write("plain-file", "x");
    struct Case {
        std::string name;
        std::string request;
        std::string rejection;
    };
    const std::string body = patternBytes(600000);
    const std::vector<Case> cases{
        {"declared large", withLength(body), "declared-body-too-large"},
        {"chunked past the threshold", withChunks(body, 100000), "body-too-large"},
    };
    for (const Case& c : cases) {
        TestHTTPServer server([&](LocalHTTPServerConfiguration& configuration) {
            configuration.bodyStoragePolicy.spoolDirectory = [notAFolder] { return notAFolder; };
        });
        const auto response = parseHTTPResponse(exchange(server.port(), c.request));
        ASSERT_TRUE(response) << c.name;
        // The spool failure is answered as an internal error with reason "unknown", while the
        // rejection is recorded under the same code as an oversize body on that path.
        EXPECT_EQ(response->statusCode, 500) << c.name;
        EXPECT_EQ(nlohmann::json::parse(response->body).at("reason_code"), "unknown") << c.name;
        EXPECT_TRUE(server.hasRejection(c.rejection)) << c.name;
        // The plain file still holds its single byte, so nothing was written into it or over it.
        EXPECT_EQ(fs::file_size(notAFolder), 1u);
    }
}

} // namespace
} // namespace zephrin::testing
