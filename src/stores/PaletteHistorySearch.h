#pragma once

#include "models/HistoryVisit.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "repositories/HistoryRepository.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The history the command palette (and the assistant's "@" menu) lists,
// read on a worker thread (with that
// thread's own database connection), so no keystroke waits for the database
// however long the text. An answer replaces the last one when it arrives; an
// answer for a text that has been replaced meanwhile is dropped. One read runs
// at a time and the newest text waiting behind it is read next, so a burst of
// keystrokes costs one read beyond the one running.
class PaletteHistorySearch {
public:
    // Visits of the newest answer.
    struct Answer {
        std::string text; // trimmed, as asked
        Uuid spaceID;
        // The newest visits matching the text, one per address; none for no text.
        std::vector<HistoryVisit> matching;
        // The Space's newest visits, one per address, whatever the text.
        std::vector<HistoryVisit> recent;
    };
    static constexpr int matchingLimit = 8;
    static constexpr int recentLimit = 40;

    explicit PaletteHistorySearch(std::shared_ptr<HistoryRepository> repository);
    // Reads at most that many matching and recent visits (0: no recent ones).
    PaletteHistorySearch(std::shared_ptr<HistoryRepository> repository, int matching, int recent);
    PaletteHistorySearch(const PaletteHistorySearch&) = delete;
    PaletteHistorySearch& operator=(const PaletteHistorySearch&) = delete;

    // Reads the visits for this text unless it is the text last asked for.
    void search(const std::string& text, const Uuid& spaceID);
    // Forgets the answer and the text asked for: a palette opened again
    // shows nothing of its last opening's history.
    void clear();

    const std::optional<Answer>& answer() const { return answer_; }
    // The answer is the one for the text last asked for.
    bool isAnswered() const;
    // After an answer for the text last asked for has arrived.
    sigc::signal<void()>& signalAnswered() { return answered_; }

private:
    struct Request {
        std::string text;
        Uuid spaceID;
        std::uint64_t number;
    };
    void start();

    std::shared_ptr<HistoryRepository> repository_;
    int matchingLimit_;
    int recentLimit_;
    std::optional<Request> asked_;
    std::optional<Answer> answer_;
    std::uint64_t requests_ = 0;
    bool reading_ = false;
    sigc::signal<void()> answered_;
    LifetimeToken lifetime_;
};

} // namespace orvane
