#include "CliTestSupport.h"

#include "openai/ModelCatalog.h"
#include "store/ConversationExport.h"
#include "store/StoreOperations.h"
#include "vorbel-cli/AssistantCommands.h"
#include "vorbel-cli/CommandArguments.h"
#include "vorbel-cli/TextFormats.h"

#include <QDateTime>

namespace {

QString idOf(const std::optional<QUuid>& id) { return id->toString(QUuid::WithoutBraces); }

QJsonObject seed(const QString& name)
{
    return {{"name", name},
            {"personality", "p"},
            {"intro", "i"},
            {"profilePictureUrl", "https://example.com/p.png"},
            {"version", 1}};
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray modelList(const QJsonArray& data) { return compact({{"object", "list"}, {"data", data}}); }

QStringList builtInModelLines()
{
    QStringList lines;
    for (const SupportedModel& model : supportedModels())
        lines << model.id + "\t" + model.name + "\t" + QString::number(model.contextLength) + "\tbuilt-in";
    return lines;
}

} // namespace

TEST(CommandArgumentsTest, OptionsInBothFormsFlagsAndPositionalsAnywhere)
{
    const auto parsed = CommandArguments::parse(
        {"hello", "--name=Ada", "--yes", "--personality", "-5 degrees", "-", "-3", "--", "--not-an-option"},
        {"name", "personality"}, {"yes"});
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    EXPECT_EQ(parsed.value("name"), "Ada");
    EXPECT_EQ(parsed.value("personality"), "-5 degrees");
    EXPECT_TRUE(parsed.flags.contains("yes"));
    EXPECT_EQ(parsed.positionals, (QStringList{"hello", "-", "-3", "--not-an-option"}));
}

TEST(TextFormatsTest, FieldsCannotBreakTheLine)
{
    EXPECT_EQ(TextFormats::tsvLine({"a\tb", "c\nd\\e\r"}), "a\\tb\tc\\nd\\\\e\\r");
    EXPECT_EQ(ConversationExport::isoTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)),
              "2026-01-02T03:04:05.006Z");
    EXPECT_EQ(ConversationExport::isoTime(std::nullopt), "");
}

TEST_F(CliTest, AddingAnAssistantStoresItAndPrintsItsId)
{
    ASSERT_EQ(run({"assistants", "add", "--name", "Ada", "--personality", "You are terse.", "--picture",
                   "https://example.com/a b.png"}),
              0)
        << err.toStdString();
    reopenStore();
    const auto assistants = allAssistants(store());
    ASSERT_EQ(assistants.size(), 1u);
    EXPECT_EQ(outLines(), QStringList{idOf(assistants[0]->id())});
    EXPECT_EQ(assistants[0]->name(), "Ada");
    EXPECT_EQ(assistants[0]->personality(), "You are terse.");
    EXPECT_EQ(assistants[0]->intro(), std::nullopt);
    // Passes the prefix rule but is not a URL: stored without a picture.
    EXPECT_EQ(assistants[0]->profilePictureUrl(), std::nullopt);
}

TEST_F(CliTest, AssistantsListsTheRefreshedCatalogueInTheAppsOrder)
{
    HttpTestServer catalogueServer;
    catalogueServer.enqueue(
        ScriptedResponse::text(200, compact({{"assistants", QJsonArray{seed("Zed"), seed("Hidden")}}})));
    catalogueBase = catalogueServer.baseUrl();
    createAssistant(store(), "beta", "p", "https://x");
    createAssistant(store(), "Twin", "p", "https://x");
    createAssistant(store(), "Twin", "q", "https://x");
    const AssistantPtr tabbed = createAssistant(store(), "Alpha\tTab", "p", "https://x");
    const AssistantPtr hidden = createAssistant(store(), "Hidden", "p", "https://x");
    softDeleteAssistants(store(), {hidden});
    ASSERT_EQ(run({"assistants"}), 0) << err.toStdString();
    EXPECT_EQ(catalogueServer.requestCount(), 1);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // The catalogue entry is listed; the soft-deleted one stays hidden although its entry updated it.
    EXPECT_EQ(outLines().value(0), idOf(tabbed->id()) + "\tAlpha\\tTab");
    QStringList names;
    for (const QString& line : outLines())
        names << line.section('\t', 1);
    EXPECT_EQ(names, (QStringList{"Alpha\\tTab", "Twin", "Twin", "Zed", "beta"}));
}

TEST_F(CliTest, ConversationsAreListedNewestFirstWithAssistantAndUpdateTime)
{
    const AssistantPtr ada = createAssistant(store(), "Ada", "p", "https://x");
    const ConversationPtr older = createConversation(store(), ada);
    older->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60));
    const QDateTime updated(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    older->setUpdatedAt(updated);
    const ConversationPtr orphan = createConversation(store(), nullptr);
    saveChanges(store());
    ASSERT_EQ(run({"rename", idOf(older->id()), "Trip\tplans"}), 0);
    ASSERT_EQ(run({"conversations"}), 0);
    EXPECT_EQ(outLines(),
              (QStringList{idOf(orphan->id()) + "\t\tunknown\t" + ConversationExport::isoTime(orphan->updatedAt()),
                           idOf(older->id()) + "\tTrip\\tplans\tAda\t2026-03-04T05:06:07.000Z"}));
}

// Renamed and searched through the file, as another run of the program sees it.
TEST_F(CliTest, RenameAndSearch)
{
    const ConversationPtr conversation = createConversation(store(), nullptr);
    makeMessage(store(), "user", "\nFix my résumé, please", conversation, std::nullopt, true);
    saveChanges(store());
    const QString id = idOf(conversation->id());
    const struct {
        QString title;
        QString stored;
    } renames[] = {{"  My CV ", "My CV"}, {"", "Fix my résumé, please"}};
    for (const auto& rename : renames) {
        ASSERT_EQ(run({"rename", id, rename.title}), 0) << err.toStdString();
        reopenStore();
        EXPECT_EQ(store().conversations().front()->title(), rename.stored);
    }
    ASSERT_EQ(run({"search", "--json", "RESUM"}), 0);
    EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).array(),
              QJsonArray(
                  {QJsonObject{{"id", id}, {"title", "Fix my résumé, please"}, {"snippet", "Fix my résumé, please"}}}));
    ASSERT_EQ(run({"search", "please", "fix"}), 0);
    EXPECT_EQ(outLines(), QStringList({id + "\tFix my résumé, please\tFix my résumé, please"}));
    for (const QStringList& refused : QList<QStringList>{{"rename", id}, {"rename", "nope", "x"}, {"search", "\""}})
        EXPECT_EQ(run(refused), 2) << refused.join(' ').toStdString();
}

TEST_F(CliTest, ShowPrintsMarkdownAndJsonWithEveryField)
{
    const ConversationPtr conversation = createConversation(store(), createAssistant(store(), "Ada", "p", "https://x"));
    makeMessage(store(), "user", "What is 1+1?", conversation, std::nullopt, true);
    const MessagePtr call = makeMessage(store(), "assistant", "", conversation, std::nullopt, true);
    call->setFunctionName("jsExecution");
    call->setFunctionArguments("{\"script\":\"```1+1\"}");
    call->setFunctionResult("2");
    const MessagePtr partial = makeMessage(store(), "assistant", "It is", conversation, std::nullopt, false);
    makeMessage(store(), "app", "Something failed.", conversation, std::nullopt, false);
    saveChanges(store());
    const QString id = idOf(conversation->id());
    ASSERT_EQ(run({"show", id}), 0);
    EXPECT_EQ(out, "# Conversation with Ada\n\n"
                   "## User\n\nWhat is 1+1?\n\n"
                   "## Assistant\n\nFunction call `jsExecution`:\n\n````json\n{\"script\":\"```1+1\"}\n````\n\n"
                   "Result:\n\n```\n2\n```\n\n"
                   "## Assistant (incomplete)\n\nIt is\n\n"
                   "## Notice\n\nSomething failed.\n");
    ASSERT_EQ(run({"show", "--json", "{" + id + "}"}), 0);
    const QJsonArray messages = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(messages.size(), 4);
    const QJsonObject first = messages[0].toObject();
    EXPECT_EQ(first.keys(), (QStringList{"completionTokens", "content", "done", "functionArguments", "functionName",
                                         "functionResult", "id", "promptTokens", "reasoning", "reasoningTokens",
                                         "replyMs", "role", "thinkingMs", "updatedAt"}));
    EXPECT_EQ(first["role"], "user");
    EXPECT_EQ(first["done"], true);
    EXPECT_TRUE(first["functionName"].isNull() && first["functionResult"].isNull());
    EXPECT_TRUE(QDateTime::fromString(first["updatedAt"].toString(), Qt::ISODateWithMs).isValid());
    EXPECT_EQ(messages[2].toObject()["id"], idOf(partial->id()));
    EXPECT_EQ(messages[2].toObject()["done"], false);
}

TEST_F(CliTest, SettingsListGetAndSetKeepToTheTableOfKeys)
{
    Settings::instance().setText(Settings::apiKeyKey, "sk-1");
    ASSERT_EQ(run({"settings", "list"}), 0);
    const QStringList lines = outLines();
    ASSERT_EQ(lines.size(), Settings::textKeys().size() + allExtensions().size());
    for (const char* line :
         {"apiKey\tsk-1", "model\tgpt-3.5-turbo", "woframAlphaAppId\t", "custom_function_jsExecution_enabled\ttrue",
          "custom_function_cliExecution_enabled\tfalse"})
        EXPECT_TRUE(lines.contains(line)) << line;

    // get and set take only table keys, and booleans only as true or false.
    ASSERT_EQ(run({"settings", "set", "model", "gpt-4"}), 0);
    EXPECT_EQ(Settings::instance().model(), "gpt-4");
    ASSERT_EQ(run({"settings", "get", "model"}), 0);
    EXPECT_EQ(out, "gpt-4\n");
    ASSERT_EQ(run({"settings", "set", "custom_function_cliExecution_enabled", "true"}), 0);
    EXPECT_EQ(Settings::instance().storedBool("custom_function_cliExecution_enabled"), true);
    EXPECT_EQ(run({"settings", "set", "custom_function_cliExecution_enabled", "yes"}), 2);
    EXPECT_EQ(Settings::instance().storedBool("custom_function_cliExecution_enabled"), true);

    // Server address: unencrypted to another host warns, malformed is refused, empty removes it.
    ASSERT_EQ(run({"settings", "set", "openAiBaseUrl", "http://192.168.1.5:8000/v1"}), 0);
    EXPECT_EQ(Settings::instance().storedText("openAiBaseUrl"), "http://192.168.1.5:8000/v1");
    EXPECT_EQ(errLines().size(), 1);
    EXPECT_TRUE(err.contains("unencrypted")) << err.toStdString();
    ASSERT_EQ(run({"settings", "set", "openAiBaseUrl", "https://models.example.com"}), 0);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(run({"settings", "set", "openAiBaseUrl", "models.example.com"}), 2);
    EXPECT_EQ(Settings::instance().storedText("openAiBaseUrl"), "https://models.example.com");
    ASSERT_EQ(run({"settings", "set", "openAiBaseUrl", ""}), 0);
    EXPECT_EQ(Settings::instance().storedText("openAiBaseUrl"), std::nullopt);

    // A value may begin with a dash.
    ASSERT_EQ(run({"settings", "set", "cliAppCommand", "--verbose"}), 0);
    EXPECT_EQ(Settings::instance().storedText("cliAppCommand"), "--verbose");
}

TEST_F(CliTest, RefusalsExitTwoWithOneLineAndChangeNothing)
{
    const QList<QPair<QStringList, QString>> refused{
        // The first rule that fails names the problem, as in the app's form.
        {{"assistants", "add"}, "vorbel-cli: Name is required"},
        {{"assistants", "add", "--name", "Ada", "--picture", "x"}, "vorbel-cli: Personality is required"},
        {{"assistants", "add", "--name", "Ada", "--personality", "P", "--picture", "www.x.com"},
         "vorbel-cli: Picture URL needs to start with http:// or https://"},
        {{"assistants", "add", "--name", "Ada", "--personality", "P", "--picture", "HTTPS://x"},
         "vorbel-cli: Picture URL needs to start with http:// or https://"},
        {{"assistants", "add", "--name", "Ada", "--personality", "P"}, "vorbel-cli: Picture URL is required"},
        {{"assistants", "add", "--name", "Ada", "--personality", "P", "--picture", "https://x", "extra"}, {}},
        {{"assistants", "add", "--name"}, "vorbel-cli: option --name needs a value"},
        {{"assistants", "add", "--name", "a", "--name=b"}, "vorbel-cli: option --name given twice"},
        {{"assistants", "add", "--colour"}, "vorbel-cli: unknown option --colour"},
        {{"assistants", "add", "-x"}, "vorbel-cli: unknown option -x"},
        {{"show", "--json=no", "x"}, "vorbel-cli: option --json takes no value"},
        {{}, "vorbel-cli: missing command"},
        {{"bogus"}, "vorbel-cli: unknown command"},
        {{"conversations", "extra"}, {}},
        {{"show"}, {}},
        {{"show", "not-a-uuid"}, {}},
        {{"show", QUuid::createUuid().toString()}, "vorbel-cli: no conversation with id"},
        {{"settings", "get", "apikey"}, {}},
        {{"settings", "set", "theme", "dark"}, {}},
        {{"settings", "set", "custom_function_bogus_enabled", "true"}, {}},
        {{"settings", "get"}, {}},
        {{"settings", "remove", "model"}, {}},
        {{"settings"}, {}},
        {{"settings", "set", "openAiBaseUrl", "http://user:sk-x@example.com"}, "vorbel-cli: openAiBaseUrl is an http"},
        {{"models", "extra"}, {}},
    };
    for (const auto& [arguments, start] : refused) {
        EXPECT_EQ(run(arguments), 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(errLines().size(), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(start)) << err.toStdString();
        EXPECT_FALSE(err.contains("sk-x")) << "a refused address is not echoed";
        EXPECT_TRUE(out.isEmpty());
    }
    EXPECT_TRUE(allAssistants(store()).empty());
    EXPECT_EQ(Settings::instance().storedText("theme"), std::nullopt);
    EXPECT_EQ(Settings::instance().storedBool("custom_function_bogus_enabled"), std::nullopt);
    EXPECT_EQ(Settings::instance().storedText("openAiBaseUrl"), std::nullopt);
}

TEST_F(CliTest, ModelsListsTheBuiltInEntriesThenTheServersChatModels)
{
    Settings::instance().setText(Settings::apiKeyKey, "sk-list");
    Settings::instance().setText(Settings::orgKeyKey, "org-1");

    // Playing OpenAI: only its chat models, with the lengths of their families.
    HttpTestServer openAi;
    QJsonArray offered;
    for (const char* id : {"gpt-4o-mini", "gpt-4", "text-embedding-3-small", "whisper-1", "gpt-4o"})
        offered.append(QJsonObject{{"id", id}});
    openAi.enqueue(ScriptedResponse::text(200, modelList(offered)));
    qputenv("VORBEL_OPENAI_URL", openAi.baseUrl().toString().toUtf8());
    ASSERT_EQ(run({"models"}), 0) << err.toStdString();
    EXPECT_EQ(outLines(),
              builtInModelLines()
                  + QStringList({"gpt-4o\tgpt-4o\t128000\tserver", "gpt-4o-mini\tgpt-4o-mini\t128000\tserver"}));
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    ASSERT_EQ(openAi.requestCount(), 1);
    const RecordedRequest sent = openAi.requests().at(0);
    EXPECT_EQ(QByteArrayList({sent.path, sent.header("authorization"), sent.header("openai-organization")}),
              QByteArrayList({"/v1/models", "Bearer sk-list", "org-1"}));

    // A server of the user's own at the stored address: the lengths it reports.
    qunsetenv("VORBEL_OPENAI_URL");
    HttpTestServer local;
    local.enqueue(ScriptedResponse::text(
        200, modelList({QJsonObject{{"id", "qwen2.5-7b"}, {"max_model_len", 32768}},
                        QJsonObject{{"id", "llama3:8b"}, {"meta", QJsonObject{{"n_ctx_train", 8192}}}}})));
    ASSERT_EQ(run({"settings", "set", "openAiBaseUrl", local.baseUrl().toString() + "/v1"}), 0);
    EXPECT_TRUE(err.isEmpty()) << "no warning for this machine: " << err.toStdString();
    ASSERT_EQ(run({"models"}), 0) << err.toStdString();
    EXPECT_EQ(outLines(),
              builtInModelLines()
                  + QStringList({"llama3:8b\tllama3:8b\t8192\tserver", "qwen2.5-7b\tqwen2.5-7b\t32768\tserver"}));
    ASSERT_EQ(local.requestCount(), 1);
    EXPECT_EQ(local.requests().at(0).path, "/v1/models");
    EXPECT_EQ(openAi.requestCount(), 1);
}

TEST_F(CliTest, ModelsWithoutTheServersListShowsTheBuiltInsAndWhyWithoutTheKey)
{
    const struct {
        QString apiKey;
        std::optional<ScriptedResponse> answer; // none: nothing listens
        int exitCode;
        QString reason;
    } cases[] = {
        {"", ScriptedResponse::text(200, modelList({})), 2, "no API key is stored"},
        {"sk-secret", ScriptedResponse::text(401, R"({"error":{"message":"Incorrect API key sk-secret"}})"), 1,
         "refused the model list"},
        {"sk-secret", ScriptedResponse::text(200, "<html>sk-secret</html>", "text/html"), 1, "not a model list"},
        {"sk-secret", std::nullopt, 1, "could not be reached"},
        {"sk-secret\nX-Injected: 1", ScriptedResponse::text(200, modelList({})), 1, "control character"},
    };
    for (const auto& test : cases) {
        HttpTestServer server;
        if (test.answer)
            server.enqueue(*test.answer);
        const QUrl address = test.answer ? server.baseUrl() : HttpTestServer::refusedUrl();
        qputenv("VORBEL_OPENAI_URL", address.toString().toUtf8());
        Settings::instance().setText(Settings::apiKeyKey, test.apiKey);
        EXPECT_EQ(run({"models"}), test.exitCode) << test.reason.toStdString();
        EXPECT_EQ(outLines(), builtInModelLines());
        EXPECT_EQ(errLines().size(), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(test.reason)) << err.toStdString();
        EXPECT_FALSE(err.contains("sk-")) << err.toStdString();
        // Neither a missing key nor one that would break the headers is sent.
        const bool sendable = test.apiKey == "sk-secret";
        EXPECT_EQ(server.requestCount(), test.answer && sendable ? 1 : 0) << test.reason.toStdString();
    }
}
