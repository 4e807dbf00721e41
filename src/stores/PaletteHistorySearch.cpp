/*
 * Answers history lookups in the background: search notes the newest request and start hands a
 * copy of it to a detached task, whose completion either publishes the answer or starts over for a
 * newer request. reading_ keeps it to one task at a time, and the request number tells whether a
 * result is still wanted.
 */
#include "stores/PaletteHistorySearch.h"

#include "platform/DetachedTask.h"

namespace orvane {

PaletteHistorySearch::PaletteHistorySearch(std::shared_ptr<HistoryRepository> repository)
    : PaletteHistorySearch(std::move(repository), matchingLimit, recentLimit) {}

PaletteHistorySearch::PaletteHistorySearch(std::shared_ptr<HistoryRepository> repository, int matching,
                                           int recent)
    : repository_(std::move(repository)), matchingLimit_(matching), recentLimit_(recent) {}

void PaletteHistorySearch::search(const std::string& text, const Uuid& spaceID) {
    // Asking again for the same text and Space neither renumbers the request nor discards the read
    // under way.
    if (asked_ && asked_->text == text && asked_->spaceID == spaceID)
        return;
    asked_ = Request{text, spaceID, ++requests_};
    if (!repository_) // a store that keeps no history has its answer at once
        answer_ = Answer{text, spaceID, {}, {}};
    else if (!reading_)
        start();
}

// A running read is not stopped, so reading_ stays set; its completion finds nothing asked for and
// drops the result.
void PaletteHistorySearch::clear() {
    asked_.reset();
    answer_.reset();
}

// The previous answer stays readable while the next is being read, hence the comparison.
bool PaletteHistorySearch::isAnswered() const {
    return asked_ && answer_ && answer_->text == asked_->text && answer_->spaceID == asked_->spaceID;
}

void PaletteHistorySearch::start() {
    reading_ = true;
    const Request request = *asked_;
    // The Space's newest visits change only with new visits: a keystroke in
    // the same opening and Space keeps the ones read for the last text.
    std::optional<std::vector<HistoryVisit>> recent;
    if (answer_ && answer_->spaceID == request.spaceID)
        recent = answer_->recent;
    auto repository = repository_;
    DetachedTask::run<Answer>(
        TaskPriority::userInitiated,
        [repository, request, recent = std::move(recent), matching = matchingLimit_,
         recentCount = recentLimit_]() mutable {
            Answer answer{request.text, request.spaceID, {}, {}};
            if (!request.text.empty())
                answer.matching = repository->recentVisits(request.text, request.spaceID, matching);
            if (recent)
                answer.recent = std::move(*recent);
            else if (recentCount > 0)
                answer.recent = repository->recentVisits("", request.spaceID, recentCount);
            return answer;
        },
        [this, alive = lifetime_.observer(), number = request.number](Answer answer) {
            if (!alive.isAlive())
                return;
            reading_ = false;
            if (!asked_)
                return;
            // Numbers are compared, not texts: if "ab" is request 3, is cleared and asked again as
            // 4, the result of 3 is dropped and 4 is read.
            if (asked_->number != number) {
                start();
                return;
            }
            answer_ = std::move(answer);
            answered_.emit();
        });
}

} // namespace orvane
