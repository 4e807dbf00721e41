/*
 * Keeps the state of the sidebar's composer: the prompt and its caret, the mention menu, the
 * attached context, dictation and the example prompts. The mention query is not stored but worked
 * out from the prompt and caret, and the menu's options follow from it. Edits to the text pass
 * through writePrompt, which brings the menu and the history search back in step. Files and images
 * are read in a detached task and return through attachmentArrived, where they become mentions
 * like tabs and history pages. Views learn of new options through mentionOptionsChanged_.
 */
#include "stores/KivoSidebarModel.h"

#include "platform/DetachedTask.h"
#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "services/assistant/context/AttachmentReader.h"
#include "services/pages/FaviconService.h"
#include "stores/AISidebarSpeechController.h"
#include "stores/BrowserStore.h"
#include "stores/PaletteHistorySearch.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace orvane {

namespace {

constexpr std::size_t tabMentionLimit = 6;
constexpr int historyMentionLimit = 6;

// Gives an empty string for a missing address or host, which suits matching and subtitles; host
// below gives none instead, so its callers can choose a fallback.
std::string hostText(const std::optional<Url>& url) {
    return url && url->host() ? *url->host() : std::string();
}

// A host, none for an address without one (a file's).
std::optional<std::string> host(const Url& url) {
    if (url.host() && !url.host()->empty())
        return url.host();
    return std::nullopt;
}

// The byte offset of a character offset, the end for one beyond it.
std::size_t byteOffset(const std::string& text, std::optional<std::size_t> characters) {
    // No caret means the end of the text, which is how the model's own appends ask for it.
    if (!characters)
        return text.size();
    const char* start = text.c_str();
    const char* end = start + text.size();
    const char* at = start;
    // Steps over whole UTF-8 characters: in "aé@b" a caret of 2 lands on byte 3, as é takes two
    // bytes. GLib returns null when the step reaches the end, and the end is then used.
    for (std::size_t i = 0; i < *characters && at < end; ++i)
        at = g_utf8_find_next_char(at, end) ? g_utf8_find_next_char(at, end) : end;
    return static_cast<std::size_t>(at - start);
}

// The way back from byteOffset: the first 3 bytes of "aé@b" count as 2 characters. The caret is
// stored in characters, while string edits work in bytes.
std::size_t characterOffset(const std::string& text, std::size_t bytes) {
    return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(bytes)));
}

bool holdsWhitespace(const std::string& text) {
    for (const auto& character : UnicodeText::characters(text))
        if (UnicodeText::isWhitespaceCharacter(character))
            return true;
    return false;
}

// Every pair of spaces made one, left to right in one pass (three spaces
// become two), with the caret kept on the same text.
std::string collapsingSpacePairs(const std::string& text, std::size_t& caret) {
    // Going byte by byte does not split characters, since a space byte does not occur inside a
    // multi-byte UTF-8 sequence. The caret is a byte offset here, both in and out.
    std::string result;
    result.reserve(text.size());
    std::size_t newCaret = std::string::npos;
    for (std::size_t i = 0; i < text.size();) {
        if (i >= caret && newCaret == std::string::npos)
            newCaret = result.size();
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            result += ' ';
            i += 2;
        } else {
            result += text[i++];
        }
        // Catches a caret that stood between the two spaces of a pair. In "see  it" with caret 4,
        // the pair moves i from 3 to 5, past the caret, and the new caret is 4, just before "it".
        if (i > caret && newCaret == std::string::npos)
            newCaret = result.size();
    }
    // A caret at the very end is not met inside the loop, so it becomes the end of the result.
    caret = newCaret == std::string::npos ? result.size() : newCaret;
    return result;
}

} // namespace

// --- composing -----------------------------------------------------------------

void KivoSidebarModel::setPrompt(std::string text, std::optional<std::size_t> caret) {
    // The same text is a view echoing the model's own edit: the caret the
    // model chose for it stays.
    if (text != prompt())
        writePrompt(std::move(text), caret);
}

// Moving the caret alone can change the query: in "@ma" it is "m" after the m and "ma" after the
// a. The old query is taken before caret_ changes, and an unchanged one starts no new search.
void KivoSidebarModel::setCaret(std::optional<std::size_t> caret) {
    const auto before = mentionQuery();
    caret_ = caret;
    if (mentionQuery() != before) {
        requestHistoryMentions();
        mentionOptionsChanged_.emit();
    }
}

void KivoSidebarModel::writePrompt(std::string text, std::optional<std::size_t> caret) {
    // Stored before the text is compared or set: a new caret counts even when the text is the
    // same, and whoever reacts to the prompt works out the query from both.
    caret_ = caret;
    if (text == prompt())
        return;
    prompt.set(std::move(text));
    // Whatever changed the text, the menu follows what is left of it.
    syncMentionMenu();
    requestHistoryMentions();
    mentionOptionsChanged_.emit();
}

std::size_t KivoSidebarModel::caretByte() const {
    return byteOffset(prompt(), caret_);
}

void KivoSidebarModel::setPromptFocused(bool focused) {
    if (isPromptFocused() != focused)
        isPromptFocused.set(focused);
}

// --- mentions --------------------------------------------------------------------

std::optional<std::string> KivoSidebarModel::mentionQuery() const {
    // Only text before the caret counts, and the last @ in it starts the query: "hi @mail" with
    // the caret after "ma" gives "ma". A bare @ gives an empty query, which is still a mention;
    // whitespace after the @ means there is none.
    const std::string prefix = prompt().substr(0, caretByte());
    const auto at = prefix.rfind('@');
    if (at == std::string::npos)
        return std::nullopt;
    std::string candidate = prefix.substr(at + 1);
    if (holdsWhitespace(candidate))
        return std::nullopt;
    return candidate;
}

// Makes no mention and a bare @ look the same, both empty. Code that must tell them apart, such as
// syncMentionMenu, asks mentionQuery instead.
std::string KivoSidebarModel::trimmedMentionQuery() const {
    const auto query = mentionQuery();
    return query ? UnicodeText::trimmingWhitespaceAndNewlines(*query) : std::string();
}

// With no query the visible tabs of the active space are returned unfiltered. Otherwise a tab
// stays if its title, host or full address contains the query, whatever the case.
std::vector<BrowserTab> KivoSidebarModel::availableTabMentions() const {
    auto tabs = store_.visibleTabs(store_.activeSpaceID());
    const std::string query = trimmedMentionQuery();
    if (query.empty())
        return tabs;
    std::erase_if(tabs, [&](const BrowserTab& tab) {
        if (UnicodeText::containsIgnoringCase(tab.title, query))
            return false;
        // The title has already failed to match, and a tab without an address has nothing else to
        // match on.
        if (!tab.url)
            return true;
        return !UnicodeText::containsIgnoringCase(hostText(tab.url), query) &&
               !UnicodeText::containsIgnoringCase(tab.url->absoluteString(), query);
    });
    return tabs;
}

std::vector<AISidebarMentionOption> KivoSidebarModel::tabMentionOptions() const {
    std::vector<AISidebarMentionOption> options;
    const auto tabs = availableTabMentions();
    // The cut comes after filtering, so typing more of a title can bring up a tab that the limit
    // had hidden.
    for (std::size_t i = 0; i < tabs.size() && i < tabMentionLimit; ++i) {
        const auto& tab = tabs[i];
        const std::optional<std::string> detail = tab.url ? host(*tab.url) : std::nullopt;
        options.push_back({"tab-" + tab.id.string(), tab.title, detail, tab.faviconSymbol, tab.faviconData,
                           AISidebarContextMention::tab(tab.id)});
    }
    auto history = historyMentionOptions();
    options.insert(options.end(), std::make_move_iterator(history.begin()),
                   std::make_move_iterator(history.end()));
    return options;
}

std::vector<AISidebarMentionOption> KivoSidebarModel::historyMentionOptions() const {
    const std::string query = trimmedMentionQuery();
    if (query.empty() || !historySearch_ || !historySearch_->isAnswered())
        return {};
    const auto& answer = *historySearch_->answer();
    // Searches answer later, so the stored answer may belong to an earlier query or another space.
    // An answer for "ma" is ignored once the prompt says "mai", until the search for that is
    // answered.
    if (answer.text != query || answer.spaceID != store_.activeSpaceID())
        return {};
    // Pages already open are offered as tabs, so their history entries are left out. The set is
    // built from the visible tabs before any filter or limit.
    std::unordered_set<std::string> openKeys;
    for (const auto& tab : store_.visibleTabs(store_.activeSpaceID()))
        if (tab.url)
            openKeys.insert(normalizedMentionURLKey(*tab.url));
    std::vector<AISidebarMentionOption> options;
    for (const auto& visit : answer.matching) {
        if (openKeys.contains(normalizedMentionURLKey(visit.url())))
            continue;
        // An address without a host, such as a file's, is shown in full. The same text stands in
        // for a visit whose title is blank.
        const std::string shownHost = host(visit.url()).value_or(visit.url().absoluteString());
        std::string title = UnicodeText::trimmingWhitespaceAndNewlines(visit.title());
        if (title.empty())
            title = shownHost;
        options.push_back({"history-" + visit.id().string(), title,
                           tr("{host} - History", {{"host", shownHost}}),
                           FaviconService::placeholderSymbol(visit.url()), std::nullopt,
                           AISidebarContextMention::history({visit.id(), title, visit.url()})});
    }
    return options;
}

// The upload entry appears only while nothing has been typed after the @. Its last field, the
// mention, is left empty, and runMentionOption takes that as the request to open the file
// importer.
std::vector<AISidebarMentionOption> KivoSidebarModel::fileMentionOptions() const {
    if (!trimmedMentionQuery().empty())
        return {};
    return {{"upload-file", tr("Upload file from computer"), tr("Text files"), "doc.badge.plus", std::nullopt,
             std::nullopt}};
}

// selectedMentionIndex counts into this order of tabs, history, then files. Moving the selection
// and running it both build the list here, so they agree on what an index means.
std::vector<AISidebarMentionOption> KivoSidebarModel::mentionOptions() const {
    auto options = tabMentionOptions();
    auto files = fileMentionOptions();
    options.insert(options.end(), std::make_move_iterator(files.begin()),
                   std::make_move_iterator(files.end()));
    return options;
}

std::string KivoSidebarModel::normalizedMentionURLKey(const Url& url) {
    GLibString lowered(g_utf8_strdown(url.absoluteString().c_str(), -1));
    std::string key = lowered ? lowered.get() : url.absoluteString();
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

// Starts a search for the current query, creating the search object on first use. An empty query
// asks nothing, and an older answer may remain because historyMentionOptions checks it before use.
void KivoSidebarModel::requestHistoryMentions() {
    const std::string query = trimmedMentionQuery();
    if (query.empty())
        return;
    if (!historySearch_) {
        historySearch_ =
            std::make_unique<PaletteHistorySearch>(store_.sharedHistoryRepository(), historyMentionLimit, 0);
        // Answers arrive after this method has returned, so the options are announced a second
        // time when they do.
        historyAnswers_ = historySearch_->signalAnswered().connect([this] { mentionOptionsChanged_.emit(); });
    }
    historySearch_->search(query, store_.activeSpaceID());
}

// The menu is open exactly when there is a query, even an empty one. The selection returns to the
// top, since an old index could point at a different option in the new list.
void KivoSidebarModel::syncMentionMenu() {
    const bool present = mentionQuery().has_value();
    if (isMentionMenuPresented() != present)
        isMentionMenuPresented.set(present);
    if (selectedMentionIndex() != 0)
        selectedMentionIndex.set(0);
}

void KivoSidebarModel::showMentionMenuFromButton() {
    if (!mentionQuery()) {
        const std::string& text = prompt();
        // A space is put before the @ unless the text is empty or already ends in one: "hi" and
        // "hi " both become "hi @". The caret goes to the end, so the new @ is the current
        // mention.
        writePrompt(text + (text.empty() || text.back() == ' ' ? "@" : " @"), std::nullopt);
    }
    // writePrompt has opened the menu if the @ was new; this covers a mention that was already
    // there with its menu closed.
    if (!isMentionMenuPresented())
        isMentionMenuPresented.set(true);
    if (selectedMentionIndex() != 0)
        selectedMentionIndex.set(0);
    setPromptFocused(true);
}

void KivoSidebarModel::moveMentionSelection(int step) {
    const int count = static_cast<int>(mentionOptions().size());
    if (count == 0)
        return;
    // Wraps at both ends. The count is added because % keeps the sign in C++: with 5 options,
    // index 0 and step -1, -1 % 5 is -1, and adding 5 gives 4, the last option.
    selectedMentionIndex.set(((selectedMentionIndex() + step) % count + count) % count);
}

bool KivoSidebarModel::performSelectedMention() {
    if (!isMentionMenuPresented())
        return false;
    const auto options = mentionOptions();
    const int index = selectedMentionIndex();
    // The list is built anew here and may be shorter than when the index was set. False tells the
    // caller that nothing was run.
    if (index < 0 || index >= static_cast<int>(options.size()))
        return false;
    runMentionOption(options[static_cast<std::size_t>(index)]);
    return true;
}

// An option with a mention is attached at once. One without it is the upload entry: the typed
// token is removed first, and the file's own mention follows after the import.
void KivoSidebarModel::runMentionOption(const AISidebarMentionOption& option) {
    if (option.mention) {
        addMention(*option.mention);
        return;
    }
    clearMentionToken();
    if (isMentionMenuPresented())
        isMentionMenuPresented.set(false);
    isFileImporterPresented.set(true);
}

void KivoSidebarModel::addMention(AISidebarContextMention mention) {
    const auto& attached = mentionedContext();
    // Decided before the mention is moved into the list. A duplicate is not attached again, but
    // its token is still cleared and the menu closed.
    const bool isNew = std::find(attached.begin(), attached.end(), mention) == attached.end();
    if (isNew)
        mentionedContext.modify([&](auto& list) { list.push_back(std::move(mention)); });
    clearMentionToken();
    if (isMentionMenuPresented())
        isMentionMenuPresented.set(false);
    if (isNew)
        setPromptFocused(true);
}

// Takes out the text from the @ up to the caret and keeps what follows it. From "see @ma now" with
// the caret after "ma", "see  now" is left, and the doubled space is then merged to give "see
// now".
void KivoSidebarModel::clearMentionToken() {
    if (!mentionQuery())
        return;
    const std::size_t caret = caretByte();
    const std::string& text = prompt();
    const auto at = text.substr(0, caret).rfind('@');
    if (at == std::string::npos)
        return;
    std::size_t newCaret = at;
    std::string edited = collapsingSpacePairs(text.substr(0, at) + text.substr(caret), newCaret);
    writePrompt(std::move(edited), characterOffset(edited, newCaret));
}

void KivoSidebarModel::removeMention(const std::string& chipID) {
    if (chipID == "current") {
        if (includesCurrentPageContext())
            includesCurrentPageContext.set(false);
        // The current page is a flag rather than an entry in mentionedContext. The removal is
        // noted even if the flag was already off.
        currentPageContextRemoved_ = true;
        return;
    }
    std::vector<Uuid> files;
    std::vector<AISidebarContextMention> kept;
    for (const auto& mention : mentionedContext()) {
        if (mention.chipID() != chipID) {
            kept.push_back(mention);
            continue;
        }
        if (const auto* file = mention.fileContext())
            files.push_back(file->id);
    }
    if (kept.size() != mentionedContext().size())
        mentionedContext.set(std::move(kept));
    // Full previews live in a map of their own, keyed by file ID, so they must be erased along
    // with the mention or their bytes would stay in memory.
    if (!files.empty())
        attachmentPreviewData.modify([&](auto& previews) {
            for (const auto& id : files)
                previews.erase(id);
        });
}

std::string KivoSidebarModel::activePageTitle() const {
    const auto tab = store_.activeTab();
    std::string title = tab ? UnicodeText::trimmingWhitespaceAndNewlines(tab->title) : std::string();
    return title.empty() ? tr("Current Page") : title;
}

std::string KivoSidebarModel::activePageSubtitle() const {
    const auto tab = store_.activeTab();
    return tab ? hostText(tab->url) : std::string();
}

std::vector<AISidebarContextChip> KivoSidebarModel::contextChips() const {
    std::vector<AISidebarContextChip> chips;
    if (includesCurrentPageContext()) {
        const auto tab = store_.activeTab();
        // The fixed ID "current" is the one removeMention looks for, so the two must stay the
        // same.
        chips.push_back({"current", activePageTitle(), activePageSubtitle(),
                         tab ? tab->faviconSymbol : "safari", tab ? tab->faviconData : std::nullopt,
                         std::nullopt, true});
    }
    for (const auto& mention : mentionedContext())
        chips.push_back(chip(mention));
    return chips;
}

// Builds the chip from the mention each time it is asked. A tab is looked up by ID, so its title
// and icon follow the tab, while history and files show what was stored with the mention.
AISidebarContextChip KivoSidebarModel::chip(const AISidebarContextMention& mention) const {
    AISidebarContextChip chip{mention.chipID(), "", "", "", std::nullopt, std::nullopt, true};
    if (const auto* tabID = mention.tabID()) {
        const auto& tabs = store_.tabs();
        const auto tab = std::find_if(tabs.begin(), tabs.end(),
                                      [&](const BrowserTab& candidate) { return candidate.id == *tabID; });
        chip.title = "Mentioned tab";
        chip.symbolName = "macwindow";
        if (tab != tabs.end()) {
            if (auto title = UnicodeText::trimmingWhitespaceAndNewlines(tab->title); !title.empty())
                chip.title = std::move(title);
            chip.subtitle = hostText(tab->url);
            chip.symbolName = tab->faviconSymbol;
            chip.faviconData = tab->faviconData;
        }
    } else if (const auto* history = mention.historyContext()) {
        chip.title = history->title;
        chip.subtitle = host(history->url).value_or("History");
        chip.symbolName = FaviconService::placeholderSymbol(history->url);
    } else if (const auto* file = mention.fileContext()) {
        chip.title = file->name;
        chip.subtitle = tr("Uploaded file");
        chip.symbolName = file->previewImageData ? "photo" : "doc.text";
        chip.previewImageData = file->previewImageData;
    }
    return chip;
}

// --- attachments ---------------------------------------------------------------------

namespace {

using ReadAttachment = KivoSidebarModel::ReadAttachment;

// The attachment made ready, or the sentence its refusal is told with (none
// when there was only nothing in it to attach).
ReadAttachment fileContext(const std::string& name, AttachmentReader::Read read,
                           std::optional<Bytes>& preview) {
    if (!read)
        return tl::unexpected(AttachmentReader::refusalSentence(read.error(), name));
    // The preview leaves through the parameter, because it is stored apart from the context and
    // under the ID made on the next line.
    preview = std::move(read->preview);
    return AISidebarFileContext{Uuid::random(), name, std::move(read->text), std::move(read->thumbnail)};
}

} // namespace

void KivoSidebarModel::handleFileImport(std::optional<std::filesystem::path> file) {
    if (isFileImporterPresented())
        isFileImporterPresented.set(false);
    // No file means nothing was chosen; the importer flag has been lowered by then in either case.
    if (!file)
        return;
    // The file is read inside the function handed over, so the work happens in the detached task
    // rather than in this call.
    startAttachment([file = *file](std::optional<Bytes>& preview) {
        return fileContext(file.filename().string(), AttachmentReader::readFile(file), preview);
    });
}

void KivoSidebarModel::addImageAttachment(Bytes imageData, std::string name) {
    startAttachment([data = std::move(imageData), name = std::move(name)](std::optional<Bytes>& preview) {
        return fileContext(name, AttachmentReader::readImage(data), preview);
    });
}

void KivoSidebarModel::addPastedImage(Bytes imageData) {
    addImageAttachment(std::move(imageData), tr("Pasted Image"));
}

void KivoSidebarModel::addPastedImageFile(std::filesystem::path file) {
    startAttachment([file = std::move(file), name = tr("Pasted Image")](std::optional<Bytes>& preview) {
        auto read = AttachmentReader::readFile(file);
        // An image is required here, so any other file is turned into a refusal before its text
        // could be attached. The display name was already translated when the function was made.
        if (read && !read->isImage)
            read = tl::unexpected(AttachmentReader::Refusal::nothingToAttach);
        return fileContext(name, std::move(read), preview);
    });
}

// Runs the given read in a detached task and brings its result back to attachmentArrived. The read
// functions passed here capture only values, not the model, so they do not depend on it while they
// run.
void KivoSidebarModel::startAttachment(std::function<ReadAttachment(std::optional<Bytes>& preview)> read) {
    struct Read {
        // The starting value is a refusal without a sentence, which attaches nothing and shows no
        // notice.
        ReadAttachment context = tl::unexpected(std::nullopt);
        std::optional<Bytes> preview;
    };
    if (attachmentNotice())
        attachmentNotice.set(std::nullopt);
    // Raised before the task starts and lowered once in attachmentArrived, so it counts the reads
    // still under way.
    pendingAttachmentCount.set(pendingAttachmentCount() + 1);
    DetachedTask::run<Read>(
        TaskPriority::userInitiated,
        [read = std::move(read)] {
            Read result;
            result.context = read(result.preview);
            return result;
        },
        [this, alive = lifetime_.observer(), generation = attachmentGeneration_](Read result) {
            // The model may have been destroyed during the read, so this is checked before the
            // captured pointer is used.
            if (alive.isAlive())
                attachmentArrived(generation, std::move(result.context), std::move(result.preview));
        });
}

void KivoSidebarModel::attachmentArrived(std::uint64_t generation, ReadAttachment context,
                                         std::optional<Bytes> preview) {
    // Lowered before the generation is compared, as a read that is no longer wanted was counted
    // too. The floor of 0 keeps a late arrival from making the count negative.
    pendingAttachmentCount.set(std::max(0, pendingAttachmentCount() - 1));
    // Chosen before the composer was reset: it belongs to a state that is gone.
    if (generation != attachmentGeneration_)
        return;
    if (!context) {
        if (context.error())
            attachmentNotice.set(context.error());
        return;
    }
    // Stored before the mention is added, so anyone reacting to the new mention finds its preview.
    // The ID must also be read before the context is moved away on the next line.
    if (preview)
        attachmentPreviewData.modify([&](auto& previews) { previews[context->id] = std::move(*preview); });
    addMention(AISidebarContextMention::file(std::move(*context)));
}

void KivoSidebarModel::presentImagePreview(const AISidebarContextChip& chip) {
    for (const auto& mention : mentionedContext()) {
        if (this->chip(mention).id != chip.id)
            continue;
        const auto* file = mention.fileContext();
        if (!file)
            return;
        const auto& previews = attachmentPreviewData();
        const auto found = previews.find(file->id);
        // The full preview is preferred, then the thumbnail kept in the mention. With neither,
        // nothing is presented.
        const Bytes* image = found != previews.end()  ? &found->second
                             : file->previewImageData ? &*file->previewImageData
                                                      : nullptr;
        if (image)
            presentedImagePreview.set(AISidebarImagePreview{Uuid::random(), file->name, *image});
        return;
    }
}

void KivoSidebarModel::closeImagePreview() {
    if (presentedImagePreview())
        presentedImagePreview.set(std::nullopt);
}

// --- dictation -------------------------------------------------------------------------

void KivoSidebarModel::handleMicButton() {
    // One button for both directions: it ends dictation and keeps the words if listening, and
    // starts it otherwise.
    if (speechController_->isListening())
        commitSpeechTranscript();
    else
        speechController_->startListening();
}

void KivoSidebarModel::commitSpeechTranscript() {
    const std::string words = speechController_->stopListening();
    if (words.empty())
        return;
    const std::string& text = prompt();
    // A blank prompt is replaced, otherwise the words are added after one space: "Book a" and
    // "flight" give "Book a flight". The test also keeps back() from being called on an empty
    // string.
    if (UnicodeText::isBlank(text))
        writePrompt(words, std::nullopt);
    else
        writePrompt(text + (text.back() == ' ' ? "" : " ") + words, std::nullopt);
    setPromptFocused(true);
}

// --- the conversation ---------------------------------------------------------------------

double KivoSidebarModel::spacingAfterMessage(const AISidebarMessage& message) const {
    const auto& list = messages();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const AISidebarMessage& entry) { return entry.id == message.id; });
    // A message that is not in the list and the last one both get no space after them. The first
    // test must come first, since stepping past end() is not allowed.
    if (found == list.end() || found + 1 == list.end())
        return 0;
    // Messages in a row from the same role sit close together, with 3 between them; a change of
    // role gets 13.
    return (found + 1)->role == message.role ? 3 : 13;
}

void KivoSidebarModel::toggleFeedback(const Uuid& messageID, AISidebarResponseFeedback feedback) {
    editMessage(messageID, [&](AISidebarMessage& message) {
        // Choosing the same feedback again withdraws it; choosing the other kind replaces it.
        if (message.feedback == feedback)
            message.feedback = std::nullopt;
        else
            message.feedback = feedback;
    });
}

const std::vector<KivoSidebarModel::ExamplePrompt>& KivoSidebarModel::examplePrompts() {
    static const std::vector<ExamplePrompt> prompts{
        {"Summarize this page", "agent-example-summarize"},
        {"Explain the key points", "agent-example-explain"},
        {"Compare with another tab", "agent-example-compare"},
    };
    return prompts;
}

// Submits the example with this identifier, and does nothing for an unknown one. The comparison is
// different: it needs a second tab, so it is only written into the prompt for the user to
// complete.
void KivoSidebarModel::runExamplePrompt(const std::string& identifier) {
    if (identifier == "agent-example-compare") {
        writePrompt("Compare this with @", std::nullopt);
        selectedMentionIndex.set(0);
        // writePrompt returns early if the prompt already holds this very text, so the menu is
        // opened here regardless.
        isMentionMenuPresented.set(true);
        setPromptFocused(true);
        return;
    }
    for (const auto& example : examplePrompts())
        if (identifier == example.identifier)
            submitPrompt(std::string(example.title)); // English, whatever the interface language
}

} // namespace orvane
