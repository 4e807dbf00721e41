#pragma once

#include "platform/Date.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "stores/Published.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class SpeechRecognition;
class SpeechRecognizer;

// Dictation for the assistant's composer: one dictation at a time through
// the recogniser, with the status line and the elapsed time the dictation
// row shows. Main loop only; the recogniser answers on the main loop.
class AISidebarSpeechController {
public:
    // `locale` is the user's (LC_MESSAGES) unless given.
    AISidebarSpeechController(std::shared_ptr<SpeechRecognizer> recognizer, Scheduler& scheduler,
                              std::optional<std::string> locale = std::nullopt);
    ~AISidebarSpeechController();
    AISidebarSpeechController(const AISidebarSpeechController&) = delete;
    AISidebarSpeechController& operator=(const AISidebarSpeechController&) = delete;

    // From the moment the audio has started until the dictation stops.
    Published<bool, AISidebarSpeechController> isListening{false};
    // The best transcription of the current dictation so far.
    Published<std::string, AISidebarSpeechController> transcript{};
    // "Listening..." during a dictation, the reason one did not start, or none.
    Published<std::optional<std::string>, AISidebarSpeechController> statusMessage{};
    // Minutes and seconds since the audio started ("00:00", "01:15", "100:00").
    Published<std::string, AISidebarSpeechController> elapsedText{"00:00"};

    // Starts a dictation unless one listens; `done` (if any) runs once the
    // attempt has ended in listening or in a status text.
    void startListening(std::function<void()> done = {});
    // Ends the dictation; returns its transcript, trimmed.
    std::string stopListening();
    // Ends the dictation and forgets its words.
    void cancelListening();
    // What the status line shows: the transcript, else the status message,
    // else "Listening...".
    std::string displayText() const;

    // The dictation row's waveform: bar heights as shares of its height.
    static const std::vector<double>& waveformLevels();
    // "mm:ss" of whole seconds, minutes not capped.
    static std::string elapsedString(Seconds elapsed);

private:
    void startAudioRecognition();
    void stopAudioRecognition();
    void startElapsedClock();
    void updateElapsedText();

    std::shared_ptr<SpeechRecognizer> recognizer_;
    Scheduler& scheduler_;
    std::string locale_;
    std::unique_ptr<SpeechRecognition> recognition_;
    ScheduledTask elapsedTask_;
    std::optional<Date> startedAt_;
    // Each start's number: a stop, a cancel or a newer start drops the
    // answers an older start still waits for.
    std::uint64_t attempts_ = 0;
    LifetimeToken lifetime_;
};

} // namespace orvane
