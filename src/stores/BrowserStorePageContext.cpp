// The page context of a question to the assistant.
#include "platform/UnicodeText.h"
#include "services/assistant/context/ImageTextRecognizer.h"
#include "services/assistant/context/KivoContextSections.h"
#include "stores/BrowserStore.h"

#include <algorithm>

namespace orvane {

namespace {

// Filled in step by step by the callbacks of aiPageContext, which share one instance. A text
// without a value was not obtained.
struct PageSources {
    // The title the page had as its text was read; blank when it has none.
    std::string readTitle;
    std::optional<std::string> readableText;
    std::optional<std::string> controls;
    std::optional<std::string> recognizedText;
};

// The sections that hold something, page text first, a blank line apart.
std::optional<std::string> contextText(const PageSources& sources) {
    std::vector<std::string> sections;
    if (sources.readableText)
        sections.push_back("Full page semantic text:\n" + *sources.readableText);
    // An empty controls text is left out, so it adds no blank lines between its neighbours.
    if (sources.controls && !sources.controls->empty())
        sections.push_back(*sources.controls);
    if (sources.recognizedText)
        sections.push_back(std::string(KivoContextSections::recognizedTextHeading) + "\n" +
                           *sources.recognizedText);
    std::string text;
    for (const auto& section : sections) {
        if (section.empty())
            continue;
        // The separator goes in front of the second section and later ones. Page text "Hello" with
        // controls "Menu" gives the heading, "Hello", a blank line and "Menu", with nothing
        // trailing.
        if (!text.empty())
            text += "\n\n";
        text += section;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// Keeps a missing text apart from a blank one: nullopt stays nullopt, while a text of spaces
// becomes an empty string.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return UnicodeText::trimmingWhitespaceAndNewlines(*text);
}

} // namespace

// Waits for the page to settle, then reads its text, then its controls, then recognizes the text
// in a picture of it. The functions below are built from last to first, because each one captures
// its successor. If the store goes away on the way, completion is not called.
void BrowserStore::aiPageContext(const std::optional<Uuid>& tabID,
                                 std::function<void(AIPageContext)> completion) {
    // Returns a copy, as the tab list can change while the callbacks are waiting.
    auto findTab = [this](const Uuid& id) -> std::optional<BrowserTab> {
        const auto& list = tabs();
        auto found =
            std::find_if(list.begin(), list.end(), [&](const BrowserTab& tab) { return tab.id == id; });
        if (found == list.end())
            return std::nullopt;
        return *found;
    };
    const auto tab = tabID ? findTab(*tabID) : std::nullopt;
    // A missing id or one that matches no tab is answered at once with an empty context, without
    // touching a web view.
    if (!tab) {
        completion(AIPageContext{});
        return;
    }
    const Uuid id = tab->id;
    auto alive = lifetimeToken();
    auto sources = std::make_shared<PageSources>();
    // Each step waits for the one before, so the picture is taken after both
    // texts are read.
    auto finish = [this, alive, id, initial = *tab, sources, findTab,
                   completion](std::optional<std::string> ocr) {
        if (!alive.isAlive())
            return;
        sources->recognizedText = std::move(ocr);
        // The tab may have been closed during the reading; the copy taken at the start then
        // supplies title and address.
        const BrowserTab current = findTab(id).value_or(initial);
        AIPageContext context;
        // The title that belongs to the text read; a page without one is
        // named as its tab is.
        context.title = UnicodeText::trimmingWhitespaceAndNewlines(
            UnicodeText::isBlank(sources->readTitle) ? current.title : sources->readTitle);
        // The user name and password an address may carry are removed before it goes into the
        // context.
        if (current.url)
            context.url = current.url->withoutUserInfo().absoluteString();
        context.text = contextText(*sources);
        completion(std::move(context));
    };
    auto readControls = [this, alive, id, sources, finish] {
        webCoordinator_->visiblePageControlsText(
            id, [this, alive, id, sources, finish](std::optional<std::string> controls) {
                if (!alive.isAlive())
                    return;
                sources->controls = trimmed(controls);
                visiblePageOCRText(id, finish);
            });
    };
    webCoordinator_->waitForAIPageContextSettled(id, [this, alive, id, sources, readControls] {
        if (!alive.isAlive())
            return;
        webCoordinator_->readablePageText(
            id, [alive, sources, readControls](std::optional<WebViewCoordinating::ReadablePage> page) {
                if (!alive.isAlive())
                    return;
                // Without a readable page the chain still goes on, so controls and recognized text
                // can make up the context, under the tab's title.
                if (page) {
                    sources->readTitle = std::move(page->title);
                    sources->readableText = trimmed(std::move(page->text));
                }
                readControls();
            });
    });
}

// Passes on nullopt when there is no picture, so the caller's chain can finish without recognized
// text.
void BrowserStore::visiblePageOCRText(const Uuid& tabID,
                                      std::function<void(std::optional<std::string>)> completion) {
    webCoordinator_->captureVisiblePage(tabID, [alive = lifetimeToken(), completion](Image image) {
        if (!alive.isAlive())
            return;
        if (!image) {
            completion(std::nullopt);
            return;
        }
        ImageTextRecognizer::recognizeText(std::move(image),
                                           [alive, completion](std::optional<std::string> text) {
                                               // Recognition reports back later, so the store is
                                               // checked a second time.
                                               if (alive.isAlive())
                                                   completion(std::move(text));
                                           });
    });
}

} // namespace orvane
