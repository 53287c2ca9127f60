#include "core/Endpoints.h"
#include "core/ServerAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Endpoints, DefaultsAndOverrides)
{
    unsetenv("VORBEL_OPENAI_URL");
    unsetenv("VORBEL_CATALOGUE_URL");
    EXPECT_EQ(Endpoints::openAiServer().base, QUrl("https://api.openai.com"));
    EXPECT_FALSE(Endpoints::catalogueBase().has_value());

    setenv("VORBEL_OPENAI_URL", "http://127.0.0.1:5555/proxy/", 1);
    EXPECT_EQ(Endpoints::openAiUrl(Endpoints::openAiServer(), "/v1/models"),
              QUrl("http://127.0.0.1:5555/proxy/v1/models"));
    // A value that is no address falls back to the default rather than sending requests nowhere.
    setenv("VORBEL_OPENAI_URL", "not a url", 1);
    EXPECT_EQ(Endpoints::openAiServer().base, QUrl("https://api.openai.com"));
    unsetenv("VORBEL_OPENAI_URL");
}

TEST(Endpoints, StoredServerAddressWithOrWithoutV1)
{
    unsetenv("VORBEL_OPENAI_URL");
    struct Case {
        const char* stored;
        ServerAddress::Kind kind;
        const char* modelsUrl;
        bool isOpenAi;
    };
    using Kind = ServerAddress::Kind;
    const Case cases[] = {
        {"", Kind::Empty, "https://api.openai.com/v1/models", true},
        {"https://api.openai.com/v1", Kind::Encrypted, "https://api.openai.com/v1/models", true},
        {"http://localhost:11434/v1/", Kind::Loopback, "http://localhost:11434/v1/models", false},
        {"http://127.0.0.1:8080", Kind::Loopback, "http://127.0.0.1:8080/v1/models", false},
        {"http://[::1]:8000/proxy", Kind::Loopback, "http://[::1]:8000/proxy/v1/models", false},
        {"https://models.example.com/api/v1", Kind::Encrypted, "https://models.example.com/api/v1/models", false},
        {"http://gpu-box.lan:8000", Kind::Unencrypted, "http://gpu-box.lan:8000/v1/models", false},
        // Nothing usable: requests go to OpenAI rather than nowhere.
        {"ftp://example.com", Kind::Invalid, "https://api.openai.com/v1/models", true},
        {"localhost:11434", Kind::Invalid, "https://api.openai.com/v1/models", true},
        {"http://user:secret@example.com", Kind::Invalid, "https://api.openai.com/v1/models", true},
        {"http:///v1", Kind::Invalid, "https://api.openai.com/v1/models", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ServerAddress::classify(c.stored), c.kind);
        const Endpoints::OpenAiServer server = Endpoints::openAiServerAt(c.stored);
        EXPECT_EQ(Endpoints::openAiUrl(server, "/v1/models"), QUrl(c.modelsUrl));
        EXPECT_EQ(server.isOpenAi, c.isOpenAi);
    }
    // The variable that tests and scripts set still wins, and plays OpenAI.
    setenv("VORBEL_OPENAI_URL", "http://127.0.0.1:5555", 1);
    EXPECT_EQ(Endpoints::openAiServerAt("http://gpu-box.lan:8000").base, QUrl("http://127.0.0.1:5555"));
    EXPECT_TRUE(Endpoints::openAiServerAt("http://gpu-box.lan:8000").isOpenAi);
    unsetenv("VORBEL_OPENAI_URL");
}
