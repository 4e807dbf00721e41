// The assistant composer's model over a window's store with a real SQLite
// history: the "@" mention typed at the caret, the menu's rows and keys,
// the chips, attachments read off the main loop, dictation into the prompt,
// and what the conversation tells its rows.

#include "repositories/SqliteHistoryRepository.h"
#include "services/assistant/context/AttachmentReader.h"
#include "services/persistence/PersistenceService.h"
#include "stores/AISidebarSpeechController.h"
#include "stores/KivoSidebarModel.h"

#include "support/FakeSpeechRecognizer.h"
#include "support/PngBytes.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Copies by the string's length, so zero bytes inside a PNG survive.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Each test gets a window over two Spaces, S and T, with "  Weather  " active in S, and a model
// that reads the window's store and the SQLite history. History reads and file reads answer on the
// main loop, so a test has to run that loop before it looks at their results.
class KivoSidebarComposerTest : public EnvironmentTest {
protected:
    // The workspace is filled and its active tab set before the harness takes w.state, and the
    // model comes last because it is built from the harness's store. The spaces around "Weather"
    // are deliberate: menu rows keep them and chips trim them.
    KivoSidebarComposerTest()
        : persistence(env.tmp() / "stores" / "History.sqlite", PersistenceSyncConfiguration::localOnly()),
          history(std::make_shared<SqliteHistoryRepository>(persistence)) {
        w.space("S");
        w.space("T");
        w.tab("S", "Git Guide", {.favorite = true, .url = "https://docs.example/git/"});
        w.tab("S", "  Weather  ", {.sortOrder = 1, .url = "https://weather.example/today"});
        w.tab("S", "Recipes", {.sortOrder = 2, .url = "https://recipes.example/"});
        // These bring S to eight tabs, more than the six a menu shows, so the limit can be seen.
        // Their sort orders run from 3 to 7, after Recipes at 2.
        for (int i = 1; i <= 5; ++i)
            w.tab("S", "Tab " + std::to_string(i),
                  {.sortOrder = 2.0 + i, .url = "https://tab" + std::to_string(i) + ".example/"});
        w.tab("T", "Elsewhere", {.url = "https://else.example/"});
        w.activate("S", "  Weather  ");
        h = std::make_unique<StoreHarness>(w.state, false, history);
        speech = std::make_shared<FakeSpeechRecognizer>();
        // With no direct access and no key, the model has no API key of its own to use. The
        // recognizer is shared with the fixture so that tests can feed it words and see whether it
        // is running.
        KivoSidebarModel::Collaborators collaborators;
        collaborators.hasDirectKivoAccess = [] { return false; };
        collaborators.directAPIKey = [] { return std::optional<std::string>(); };
        collaborators.speechRecognizer = speech;
        model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), collaborators);
    }

    // The address must parse, since the result is dereferenced unchecked. Waiting for the write
    // means a query typed right afterwards can find the row, and the counter gives successive
    // visits different times.
    void visit(const std::string& title, const std::string& url, const std::string& space = "S") {
        persistence.recordVisit(title, *Url::parse(url), Uuid::random(), w.spaceID(space), h->at(visits++));
        persistence.waitForPendingWrites();
    }
    std::vector<std::string> optionTitles() const {
        std::vector<std::string> titles;
        for (const auto& option : model->mentionOptions())
            titles.push_back(option.title);
        return titles;
    }
    std::vector<std::string> chipIDs() const {
        std::vector<std::string> ids;
        for (const auto& chip : model->contextChips())
            ids.push_back(chip.id);
        return ids;
    }
    // Types the text with the caret at the end and waits for the history read.
    void type(const std::string& text) {
        model->setPrompt(text);
        settleHistory();
    }
    // Runs the loop for a fixed 0.05 seconds and returns whether or not the signal came, which
    // suits queries that bring no history rows. A test that needs such a row waits for it with
    // runMainLoopUntil instead.
    void settleHistory() {
        int answers = 0;
        auto connection = model->signalMentionOptionsChanged().connect([&] { ++answers; });
        runMainLoopFor(0.05);
        connection.disconnect();
    }
    // The contents may be any bytes, as the Latin-1 and PNG files show; the file lies in the
    // test's own temporary folder.
    std::filesystem::path file(const std::string& name, const std::string& contents) {
        auto path = env.tmp() / name;
        writeFile(path, contents);
        return path;
    }
    const AISidebarFileContext* attachedFile() const { return attachedFile(*model); }
    // Looks at the last mention alone, and gives null when there is none. The pointer is not the
    // caller's to keep: copy the file context before changing the mentions.
    static const AISidebarFileContext* attachedFile(const KivoSidebarModel& assistant) {
        const auto& mentions = assistant.mentionedContext();
        return mentions.empty() ? nullptr : mentions.back().fileContext();
    }
    // Attaches the file and waits until its reading has ended.
    void import(const std::filesystem::path& path) { import(*model, path); }
    // A refused file also brings the count back to zero, so the wait ends on success and failure
    // alike. The ASSERT leaves this helper but not the test that called it, so callers still check
    // what was attached.
    static void import(KivoSidebarModel& assistant, const std::filesystem::path& path) {
        assistant.handleFileImport(path);
        ASSERT_TRUE(runMainLoopUntil([&] { return assistant.pendingAttachmentCount() == 0; }, 30)) << path;
    }

    // The order matters: history is built from persistence, and the model from the harness's
    // store. Members are destroyed in reverse, so the model goes before the store and the history
    // before its database.
    PersistenceService persistence;
    std::shared_ptr<SqliteHistoryRepository> history;
    WorkspaceBuilder w;
    std::unique_ptr<StoreHarness> h;
    std::shared_ptr<FakeSpeechRecognizer> speech;
    std::unique_ptr<KivoSidebarModel> model;
    int visits = 1;
};

// The query runs from the last "@" before the caret up to the caret, and white space in between
// ends it. In "See @doc and more" with the caret at 8, the text before the caret is "See @doc",
// which gives "doc". A caret past the end, such as 99 in "@tab", counts as the end. In "ça @été x"
// the first 7 characters take 10 bytes in UTF-8, so counting bytes would cut the query short.
TEST_F(KivoSidebarComposerTest, TheMentionQueryIsTheTextAfterTheLastAtBeforeTheCaret) {
    struct Case {
        const char* prompt;
        std::optional<std::size_t> caret; // characters; none: the end
        // An empty string and none differ: the first is a mention just begun, which opens the
        // menu, the second is no mention at all.
        std::optional<std::string> query;
    } cases[] = {
        {"Hello @", std::nullopt, ""},
        {"Compare @git", std::nullopt, "git"},
        {"@two words", std::nullopt, std::nullopt},
        {"no mention here", std::nullopt, std::nullopt},
        {"mail@example", std::nullopt, "example"},
        {"See @doc and more", 8, "doc"},
        {"@a @b", 2, "a"},
        {"@tab", 99, "tab"},
        {"@tab\nnext", std::nullopt, std::nullopt},
        {"ça @été x", 7, "été"},                  // carets count characters, not bytes
        {"@\u00A0x", std::nullopt, std::nullopt}, // a no-break space is white space too
    };
    for (const auto& c : cases) {
        model->setPrompt(c.prompt, c.caret);
        EXPECT_EQ(model->mentionQuery(), c.query) << c.prompt;
        EXPECT_EQ(model->isMentionMenuPresented(), c.query.has_value()) << c.prompt;
    }
}

TEST_F(KivoSidebarComposerTest, AnEmptyQueryListsSixTabsFavoritesFirstThenTheUploadRow) {
    // This visit would match "git"; it is here to show that an empty query leaves history out.
    visit("Git history", "https://history.example/git");
    model->addMention(AISidebarContextMention::tab(h->idOf("Recipes")));
    type("Look at @");
    const auto options = model->mentionOptions();
    // Six of the eight tabs and the upload row; Tab 4 and Tab 5 fall past the limit.
    ASSERT_EQ(options.size(), 7u);
    EXPECT_EQ(optionTitles(), (std::vector<std::string>{"Git Guide", "  Weather  ", "Recipes", "Tab 1",
                                                        "Tab 2", "Tab 3", "Upload file from computer"}));
    // The active tab and a tab already mentioned stay; no history without a query.
    EXPECT_EQ(options[0].id, "tab-" + h->idOf("Git Guide").string());
    EXPECT_EQ(options[0].detail, "docs.example");
    EXPECT_EQ(options[3].detail, "tab1.example");
    EXPECT_EQ(options[6].id, "upload-file");
    EXPECT_EQ(options[6].detail, "Text files");
    EXPECT_EQ(options[6].symbolName, "doc.badge.plus");
    // The upload row carries no mention, because there is no file yet: running it opens the file
    // importer.
    EXPECT_FALSE(options[6].mention);
    EXPECT_TRUE(model->historyMentionOptions().empty());
}

TEST_F(KivoSidebarComposerTest, AQueryMatchesTabsAndTheSpacesHistoryThatNoTabShows) {
    // Four visits, of which two become rows: the one to the address open in "Git Guide" is dropped
    // despite its letter case and missing final slash, and the one recorded in T belongs to
    // another Space.
    visit("  Git tips  ", "https://tips.example/git");
    visit("GIT manual", "HTTPS://DOCS.EXAMPLE/GIT"); // the open "Git Guide", in other letters
    visit("", "https://blank.example/git");          // no title: its host
    visit("Git elsewhere", "https://else.example/git", "T");
    int changes = 0;
    // Connected before the prompt is set, so the count takes in both the typed query and the later
    // answer from history.
    auto counting = model->signalMentionOptionsChanged().connect([&] { ++changes; });
    model->setPrompt("@GIT");
    // The read runs off the main loop: its rows come with its answer.
    EXPECT_TRUE(model->historyMentionOptions().empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->historyMentionOptions().empty(); }));
    EXPECT_GE(changes, 2);
    // Tabs come before history, and the visit recorded later comes before the earlier one. The
    // title "  Git tips  " has lost its outer spaces, and the upload row is gone because there is
    // a query.
    EXPECT_EQ(optionTitles(), (std::vector<std::string>{"Git Guide", "blank.example", "Git tips"}));
    const auto rows = model->historyMentionOptions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].detail, "tips.example - History");
    EXPECT_EQ(rows[1].symbolName, "globe");
    // Stops the test here if either is missing, since the next lines dereference both.
    ASSERT_TRUE(rows[1].mention && rows[1].mention->historyContext());
    EXPECT_EQ(rows[1].mention->historyContext()->title, "Git tips");
    EXPECT_EQ(rows[1].id, "history-" + rows[1].mention->historyContext()->id.string());
    EXPECT_TRUE(model->fileMentionOptions().empty());

    // Letter case beyond ASCII, and accents typed either way.
    type("@WEATHER.EXAMPLE");
    EXPECT_EQ(optionTitles(), (std::vector<std::string>{"  Weather  "}));
    h->store->updateTabFromWebView(h->idOf("Recipes"), std::string("Crème brûlée"), std::nullopt);
    // The query spells È as E with the combining accent U+0300, so the match has to treat both
    // spellings of the letter as equal as well as ignore case.
    type("@CRE\u0300ME");
    EXPECT_EQ(optionTitles(), (std::vector<std::string>{"Crème brûlée"}));
}

TEST_F(KivoSidebarComposerTest, TheMenuOpensWithTheTextAndItsKeysWalkAndRunTheRows) {
    struct ButtonCase {
        const char* before;
        const char* after;
    } buttons[] = {{"", "@"}, {"Hi", "Hi @"}, {"Hi ", "Hi @"}, {"Hi @we", "Hi @we"}};
    // The button adds a space before the "@" where the text needs one, reuses a space already
    // there, and leaves a mention that is already being typed alone.
    for (const auto& c : buttons) {
        model->setPrompt(c.before);
        // Focus is taken away first, so the check below shows that the button gives it back.
        model->setPromptFocused(false);
        model->showMentionMenuFromButton();
        EXPECT_EQ(model->prompt(), c.after) << c.before;
        EXPECT_TRUE(model->isMentionMenuPresented()) << c.before;
        EXPECT_EQ(model->selectedMentionIndex(), 0);
        EXPECT_TRUE(model->isPromptFocused());
    }

    type("@example"); // every address: six tab rows
    // All eight addresses in S contain "example"; the limit cuts them to six.
    ASSERT_EQ(model->mentionOptions().size(), 6u);
    model->moveMentionSelection(-1);
    EXPECT_EQ(model->selectedMentionIndex(), 5);
    model->moveMentionSelection(1);
    EXPECT_EQ(model->selectedMentionIndex(), 0);
    // The selection wraps by any distance: 0 - 13 = -13, and -13 + 18 = 5 with six rows. The plain
    // C++ remainder would give -1, so a negative step needs this care.
    model->moveMentionSelection(-13);
    EXPECT_EQ(model->selectedMentionIndex(), 5);

    // Moving the caret alone leaves the menu as it is.
    model->setCaret(0);
    EXPECT_TRUE(model->isMentionMenuPresented());
    // The query follows the caret and is gone at 0, while the menu stays open; the two must not be
    // taken for the same state.
    EXPECT_FALSE(model->mentionQuery());
    model->setCaret(std::nullopt);

    type("@nothing-matches-this");
    // With no rows there is nothing to wrap around, and the index has to stay at 0.
    model->moveMentionSelection(1);
    EXPECT_EQ(model->selectedMentionIndex(), 0);
    EXPECT_FALSE(model->performSelectedMention()); // Return sends

    // Running the selected row does the same as choosing it: the tab is attached, the typed token
    // removed and the menu closed.
    type("@recipes");
    EXPECT_TRUE(model->performSelectedMention());
    EXPECT_EQ(model->prompt(), "");
    EXPECT_FALSE(model->isMentionMenuPresented());
    ASSERT_EQ(model->mentionedContext().size(), 1u);
    EXPECT_EQ(model->mentionedContext()[0], AISidebarContextMention::tab(h->idOf("Recipes")));

    model->setPrompt("closed");
    EXPECT_FALSE(model->performSelectedMention());
}

TEST_F(KivoSidebarComposerTest, ChoosingARowRemovesTheTypedTokenAndCollapsesDoubleSpaces) {
    const auto recipes = AISidebarContextMention::tab(h->idOf("Recipes"));
    // The caret right after "@doc", words after it.
    model->setPrompt("See @doc more words", 8);
    model->setPromptFocused(false);
    model->addMention(recipes);
    EXPECT_EQ(model->prompt(), "See more words");
    EXPECT_EQ(model->promptCaret(), 4u); // where the token was
    // Setting a prompt without a caret usually means the caret is at the end. Setting the same
    // text again must not, or the view's echo of the change would throw the caret to the end.
    model->setPrompt("See more words");  // the view showing that text
    EXPECT_EQ(model->promptCaret(), 4u);
    EXPECT_TRUE(model->isPromptFocused());

    // Without "@rec" the text is "a   b ". Each pair of spaces is replaced once, in one pass, so
    // three spaces become two and the single one at the end stays.
    model->setPrompt("a   b @rec");
    model->setPromptFocused(false);
    model->addMention(recipes); // attached already: only the token goes, the focus stays
    EXPECT_EQ(model->prompt(), "a  b ");
    EXPECT_EQ(model->mentionedContext().size(), 1u);
    EXPECT_FALSE(model->isPromptFocused());
    EXPECT_FALSE(model->isMentionMenuPresented());

    model->setPrompt("Read @");
    // Taken from the menu's own rows so that the real upload option is run.
    const auto upload = model->fileMentionOptions().at(0);
    model->runMentionOption(upload);
    EXPECT_EQ(model->prompt(), "Read ");
    EXPECT_FALSE(model->isMentionMenuPresented());
    EXPECT_TRUE(model->isFileImporterPresented());
    // The importer reports a cancelled choice as no path; it closes, and the mentions stay as they
    // were.
    model->handleFileImport(std::nullopt); // cancelled
    EXPECT_FALSE(model->isFileImporterPresented());
    EXPECT_EQ(model->mentionedContext().size(), 1u);

    // The example text ends in "@", so it must open the menu just as typing it would.
    model->runExamplePrompt("agent-example-compare");
    EXPECT_EQ(model->prompt(), "Compare this with @");
    EXPECT_TRUE(model->isMentionMenuPresented());
    EXPECT_EQ(model->selectedMentionIndex(), 0);
    EXPECT_TRUE(model->isPromptFocused());
}

TEST_F(KivoSidebarComposerTest, ChipsNameWhatIsMentionedAndFollowTheTabs) {
    const Uuid elsewhere = h->idOf("Elsewhere");
    // An id that belongs to no tab, as when a mentioned tab has been closed; its chip falls back
    // to a general title and an empty subtitle.
    const Uuid gone = Uuid::random();
    // A file address has no host to show, so the subtitle expected below is plain "History".
    const AISidebarHistoryContext page{Uuid::random(), "Old page", *Url::parse("file:///tmp/old.html")};
    model->addMention(AISidebarContextMention::tab(elsewhere)); // another Space's tab
    model->addMention(AISidebarContextMention::tab(gone));
    model->addMention(AISidebarContextMention::history(page));
    const auto chips = model->contextChips();
    // The active page's own chip comes first, followed by the three mentions in the order they
    // were added.
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0].id, "current");
    EXPECT_EQ(chips[0].title, "Weather");
    EXPECT_EQ(chips[0].subtitle, "weather.example");
    EXPECT_EQ(model->activePageTitle(), "Weather");
    EXPECT_EQ(chips[1].title, "Elsewhere");
    EXPECT_EQ(chips[1].subtitle, "else.example");
    EXPECT_EQ(chips[2].title, "Mentioned tab");
    EXPECT_EQ(chips[2].subtitle, "");
    EXPECT_EQ(chips[2].symbolName, "macwindow");
    EXPECT_EQ(chips[3].id, "history-" + page.id.string());
    EXPECT_EQ(chips[3].subtitle, "History");
    for (const auto& chip : chips)
        EXPECT_TRUE(chip.isRemovable);

    int told = 0;
    auto counting = model->signalContextChipsChanged().connect([&] { ++told; });
    h->store->updateTabFromWebView(elsewhere, std::string("Renamed"), std::nullopt);
    // At least one signal is asked for, not an exact number, as one rename may be announced more
    // than once. The chip's title is read from the tab and not kept from the time of the mention.
    EXPECT_GE(told, 1);
    EXPECT_EQ(model->contextChips()[1].title, "Renamed");

    // "current" stands for the active page and is not among the mentions: removing it hides that
    // chip and leaves the three mentions, which the next removal brings down to two.
    model->removeMention("current");
    EXPECT_EQ(chipIDs(), (std::vector<std::string>{"tab-" + elsewhere.string(), "tab-" + gone.string(),
                                                   "history-" + page.id.string()}));
    model->removeMention("tab-" + gone.string());
    EXPECT_EQ(model->mentionedContext().size(), 2u);
    EXPECT_EQ(model->prompt(), "");
}

TEST_F(KivoSidebarComposerTest, ChosenFilesAreReadOffTheMainLoopWithinTheLimit) {
    // Each round adds 7 characters, 21,000 in all, far over the 8,000 that are kept.
    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "word\n\t ";
    const auto fifo = env.tmp() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = env.tmp() / "huge.txt";
    {
        // The block closes the stream before the file is resized, so nothing is written to it
        // afterwards.
        std::ofstream out(huge);
        out << "text";
    }
    // One byte over the limit is the smallest file that must be refused; resizing makes it without
    // writing all that data.
    std::filesystem::resize_file(huge, AttachmentReader::byteLimit + 1);
    // blank.txt and latin1.txt attach nothing and give no notice either: the first is white space
    // throughout, and the bytes of the second are not valid UTF-8.
    struct Case {
        std::filesystem::path path;
        std::optional<std::string> text; // none: nothing attached
        // What the composer says of a refusal; none for a file with nothing in it.
        std::optional<std::string> notice = std::nullopt;
    } cases[] = {
        {file("notes.txt", "  Buy\n\n milk\t and   bread \n"), "Buy milk and bread"},
        {file("long.md", longText),
         [&] {
             // White space is collapsed before the cut: each round becomes "word ", 5 characters,
             // and 1,600 of them make exactly 8,000. The last one is a space, which shows that the
             // text is not trimmed again after the cut.
             std::string expected;
             for (int i = 0; i < 1600; ++i)
                 expected += "word ";
             return expected.substr(0, 8000);
         }()},
        {file("blank.txt", " \n\t \r\n"), std::nullopt},
        {file("latin1.txt", "caf\xE9 cr\xE8me"), std::nullopt},
        {file("émoji.json", "{\"a\": \"👍🏽\"}"), "{\"a\": \"👍🏽\"}"},
        // A read of these would never end.
        {fifo, std::nullopt, "“pipe” can’t be attached: only files can, not folders, devices or pipes."},
        {"/dev/zero", std::nullopt,
         "“zero” can’t be attached: only files can, not folders, devices or pipes."},
        {huge, std::nullopt, "“huge.txt” is larger than 20 MB, the most Kivo reads. Attach a smaller file."},
        {env.tmp() / "missing.txt", std::nullopt,
         "“missing.txt” can’t be read. Check that you may open it, then attach it again."},
    };
    // The panel's model as the window makes it.
    KivoSidebarModel& assistant = h->window->kivoSidebar();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // One model serves all the cases and its mentions pile up, so each case compares with the
        // count just before it.
        const auto before = assistant.mentionedContext().size();
        import(assistant, c.path);
        EXPECT_EQ(assistant.attachmentNotice(), c.notice);
        if (!c.text) {
            EXPECT_EQ(assistant.mentionedContext().size(), before);
            continue;
        }
        // An ASSERT, because the pointer taken next would be null or belong to an earlier file if
        // nothing had been added.
        ASSERT_EQ(assistant.mentionedContext().size(), before + 1) << c.path;
        const auto* attached = attachedFile(assistant);
        EXPECT_EQ(attached->text, *c.text) << c.path;
        EXPECT_EQ(attached->name, c.path.filename().string());
        EXPECT_FALSE(attached->previewImageData);
        EXPECT_EQ(assistant.contextChips().back().symbolName, "doc.text");
        EXPECT_EQ(assistant.contextChips().back().subtitle, "Uploaded file");
    }
}

TEST_F(KivoSidebarComposerTest, ImagesAttachTheirTextAThumbnailAndAPreview) {
    const auto picture = file("photo.png", pngBytes(3200, 1600));
    import(picture);
    ASSERT_TRUE(attachedFile());
    // A copy, because later steps add and remove mentions while this file's id and image are still
    // needed.
    const AISidebarFileContext attached = *attachedFile();
    EXPECT_EQ(attached.name, "photo.png");
    // A picture without readable text still gets some text, so the attachment is never empty.
    EXPECT_EQ(attached.text, "Uploaded image with no recognized text.");
    ASSERT_TRUE(attached.previewImageData);
    const auto chip = model->contextChips().back();
    EXPECT_EQ(chip.symbolName, "photo");
    ASSERT_EQ(model->attachmentPreviewData().count(attached.id), 1u);
    const Bytes preview = model->attachmentPreviewData().at(attached.id);
    // Two images exist for one picture: one travels in the file context, the other is held by the
    // model under the file's id. The preview opened below shows the second.
    EXPECT_NE(preview, *attached.previewImageData);

    model->presentImagePreview(chip);
    ASSERT_TRUE(model->presentedImagePreview());
    EXPECT_EQ(model->presentedImagePreview()->title, "photo.png");
    EXPECT_EQ(model->presentedImagePreview()->imageData, preview);
    model->closeImagePreview();
    EXPECT_FALSE(model->presentedImagePreview());

    // A pasted picture; bytes that are no picture attach nothing.
    model->addPastedImage(bytesOf(pngBytes(48, 30)));
    model->addPastedImage(bytesOf("not an image"));
    ASSERT_TRUE(runMainLoopUntil([&] { return model->pendingAttachmentCount() == 0; }, 30));
    ASSERT_EQ(model->mentionedContext().size(), 2u);
    EXPECT_EQ(attachedFile()->name, "Pasted Image");

    // Removing the chip drops its preview; sending drops them all.
    model->removeMention(chip.id);
    EXPECT_EQ(model->attachmentPreviewData().count(attached.id), 0u);
    // Opens the preview of the remaining picture, so that sending has both an open preview and
    // stored data to clear.
    model->presentImagePreview(model->contextChips().back());
    EXPECT_TRUE(model->presentedImagePreview());
    model->submitPrompt("What is in this picture?");
    EXPECT_TRUE(model->attachmentPreviewData().empty());
    EXPECT_FALSE(model->presentedImagePreview());
    EXPECT_TRUE(model->mentionedContext().empty());
}

// A question sent while its file or picture is still being read is not
// sent without it: the prompt stays, and the next send carries the attachment.
TEST_F(KivoSidebarComposerTest, AQuestionWaitsForWhatIsStillBeingRead) {
    struct Case {
        const char* name;
        std::function<void()> attach;
        const char* chip;
    } cases[] = {
        {"file", [&] { model->handleFileImport(file("note.txt", "meet at noon")); }, "note.txt"},
        {"picture", [&] { model->addPastedImage(bytesOf(pngBytes(640, 480))); }, "Pasted Image"},
    };
    // Each round starts a new conversation, since the checks below expect no messages at first and
    // read the front one after sending.
    for (const auto& c : cases) {
        model->startNewConversation();
        model->setPrompt("What does it say?");
        c.attach();
        // The count must rise within the attaching call itself, before the loop runs; otherwise a
        // question sent at once would slip past the check.
        ASSERT_EQ(model->pendingAttachmentCount(), 1) << c.name;
        // Both ways of sending are held back, the prompt's own text and a text passed in. Neither
        // is queued: the first message later is the one from the third call.
        model->submitPrompt();
        model->submitPrompt("Summarize this page");
        EXPECT_TRUE(model->messages().empty()) << c.name;
        EXPECT_EQ(model->prompt(), "What does it say?") << c.name;
        ASSERT_TRUE(runMainLoopUntil([&] { return model->pendingAttachmentCount() == 0; }, 30)) << c.name;
        model->submitPrompt();
        ASSERT_FALSE(model->messages().empty()) << c.name;
        const auto& sent = model->messages().front();
        EXPECT_EQ(sent.text, "What does it say?") << c.name;
        ASSERT_FALSE(sent.contextChips.empty()) << c.name;
        // The attachment is looked for at the back because the active page's chip can stand before
        // it.
        EXPECT_EQ(sent.contextChips.back().title, c.chip) << c.name;
        EXPECT_TRUE(model->mentionedContext().empty()) << c.name;
    }
}

TEST_F(KivoSidebarComposerTest, WhatIsStillBeingReadLandsNowhereAfterAReset) {
    struct Case {
        const char* name;
        std::function<void()> reset;
        bool endsDictation;
    } cases[] = {
        {"new conversation", [&] { model->startNewConversation(); }, false},
        {"sign-out", [&] { model->resetHostedKivoAfterSignOut(); }, true},
        {"panel closed", [&] { model->panelDisappeared(); }, true},
    };
    for (const auto& c : cases) {
        // The first case leaves dictation running, and the microphone button commits when already
        // listening. Cancelling first makes the press below a start in each round.
        model->speechController().cancelListening();
        model->handleMicButton();
        ASSERT_TRUE(runMainLoopUntil([&] { return speech->running(); })) << c.name;
        // One file and one picture, so that both kinds of read are under way when the reset comes.
        model->handleFileImport(file("late.txt", "late words"));
        model->addPastedImage(bytesOf(pngBytes(20, 20)));
        c.reset();
        // The reads may still finish after the reset, so the mentions are checked once nothing is
        // pending.
        ASSERT_TRUE(runMainLoopUntil([&] { return model->pendingAttachmentCount() == 0; }, 30));
        EXPECT_TRUE(model->mentionedContext().empty()) << c.name;
        EXPECT_TRUE(model->attachmentPreviewData().empty()) << c.name;
        EXPECT_EQ(speech->running(), !c.endsDictation) << c.name;
    }
}

// The words are trimmed and then joined to the prompt with one space, unless it already ends in a
// space. A prompt of white space alone is replaced.
TEST_F(KivoSidebarComposerTest, ADictatedTranscriptJoinsThePrompt) {
    struct Case {
        const char* prompt;
        const char* words;
        const char* result;
        bool focused;
    } cases[] = {
        {"", "  open the map \n", "open the map", true},
        {" \n ", "open the map", "open the map", true},
        {"Hello", "world", "Hello world", true},
        {"Hello ", "world", "Hello world", true},
        {"Hello\n", "world", "Hello\n world", true}, // only a space counts
        {"Hello", " \n", "Hello", false},            // nothing said: nothing changes
    };
    for (const auto& c : cases) {
        model->setPrompt(c.prompt);
        // Focus is cleared so that the check at the end shows whether committing gave it back;
        // with nothing said it must stay away.
        model->setPromptFocused(false);
        model->handleMicButton();
        ASSERT_TRUE(runMainLoopUntil([&] { return model->speechController().isListening(); })) << c.prompt;
        speech->say(c.words);
        // The transcript holds the words as spoken, outer spaces included; trimming happens when
        // they are committed. Committing before they arrive would join nothing.
        ASSERT_TRUE(runMainLoopUntil([&] { return model->speechController().transcript() == c.words; }));
        model->handleMicButton(); // listening: commits
        EXPECT_FALSE(model->speechController().isListening());
        EXPECT_FALSE(speech->running());
        EXPECT_EQ(model->prompt(), c.result) << c.prompt;
        EXPECT_EQ(model->isPromptFocused(), c.focused) << c.prompt;
    }
    // Cancelling discards the words.
    model->setPrompt("Kept");
    model->handleMicButton();
    ASSERT_TRUE(runMainLoopUntil([&] { return model->speechController().isListening(); }));
    speech->say("lost words");
    // Gives the words time to reach the controller, so that cancelling has something to discard.
    runMainLoopFor(0.02);
    model->speechController().cancelListening();
    EXPECT_EQ(model->prompt(), "Kept");
    EXPECT_EQ(model->speechController().transcript(), "");
}

TEST_F(KivoSidebarComposerTest, MessagesTellTheirRowsWhatChangedOneAtATime) {
    model->submitPrompt("Summarize this page");
    // Sending adds the question and its reply at once, which is why both can be read here without
    // running the loop.
    ASSERT_EQ(model->messages().size(), 2u);
    // Copies, so that the ids and the spacing checks don't depend on the list, which changes
    // below.
    const auto user = model->messages()[0];
    const auto reply = model->messages()[1];
    EXPECT_EQ(user.text, "Summarize this page");
    // Space follows a message that has another after it; the last message and one that is not in
    // the list get 0.
    EXPECT_EQ(model->spacingAfterMessage(user), 13);
    EXPECT_EQ(model->spacingAfterMessage(reply), 0);
    AISidebarMessage stranger;
    EXPECT_EQ(model->spacingAfterMessage(stranger), 0);

    std::vector<ItemChanges> told;
    // Connected after sending, so the messages being added are not among the recorded changes.
    auto items =
        model->messages.signalItemsChanged().connect([&](const ItemChanges& c) { told.push_back(c); });
    // The other choice replaces the first, and repeating a choice clears it: positive, negative,
    // none.
    model->toggleFeedback(reply.id, AISidebarResponseFeedback::positive);
    EXPECT_EQ(model->messages()[1].feedback, AISidebarResponseFeedback::positive);
    model->toggleFeedback(reply.id, AISidebarResponseFeedback::negative);
    EXPECT_EQ(model->messages()[1].feedback, AISidebarResponseFeedback::negative);
    model->toggleFeedback(reply.id, AISidebarResponseFeedback::negative);
    EXPECT_EQ(model->messages()[1].feedback, std::nullopt);
    // No row but the reply's is touched: each toggle is an edit of that one item.
    ASSERT_EQ(told.size(), 3u);
    // Clearing the feedback is told the same way as setting it: one changed item with the feedback
    // bit alone, so a row can update that part and leave the rest.
    for (const auto& changes : told)
        EXPECT_EQ(changes, (ItemChanges{{ItemChange::Kind::changed, reply.id,
                                         fieldBit(AISidebarMessageField::feedback)}}));

    AISidebarMessage imageOnly;
    // These two bytes are no real picture; having any image data is enough for the message to
    // count as copyable.
    imageOnly.responseImageData = Bytes{1, 2};
    EXPECT_TRUE(imageOnly.hasCopyableContent());
    EXPECT_FALSE(AISidebarMessage{}.hasCopyableContent());
}

} // namespace

// The menu finds a tab by its title with case folded as Unicode does: the
// lower-case start of "İstanbul" and "ss" for "ß".
TEST_F(KivoSidebarComposerTest, AMentionFindsATabByItsTitleCaseFolded) {
    // The id is kept because the tab gets its title in a second step, through setURL.
    const Uuid istanbul = h->store->newTab(*Url::parse("https://ist.example/")).id;
    h->store->setURL(*Url::parse("https://ist.example/"), "İstanbul Havalimanı", istanbul);
    const Uuid street = h->store->newTab(*Url::parse("https://street.example/")).id;
    h->store->setURL(*Url::parse("https://street.example/"), "Hauptstraße 5", street);
    // Typed after the "@", and the one tab it finds.
    const std::pair<std::string, std::string> cases[] = {
        {"istanbul", "İstanbul Havalimanı"},
        {"İSTANBUL", "İstanbul Havalimanı"},
        {"strasse", "Hauptstraße 5"},
    };
    // Full Unicode folding turns "İ" into "i" and a combining dot, so plain "istanbul" is not
    // found by comparing folded code points alone. "ß" folds to "ss", which makes the 7 letters of
    // "strasse" match the 6 of "straße".
    for (const auto& [typed, found] : cases) {
        type("Look at @" + typed);
        std::vector<std::string> tabs;
        // Rows of other kinds are left out by their id. The comparison is with the whole list, so
        // a second matching tab would fail the case too.
        for (const auto& option : model->mentionOptions())
            if (option.id.starts_with("tab-"))
                tabs.push_back(option.title);
        EXPECT_EQ(tabs, std::vector<std::string>{found}) << typed;
    }
}
