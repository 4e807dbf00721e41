/*
 * Stands in for a speech recogniser, so a test decides each answer and each spoken result. The
 * test sets the public fields first, the code under test calls start(), and say() or fail() then
 * feeds the handler passed to it. The fake and the recognition it hands out share one State, which
 * is how destroying the recognition ends the dictation. As that State serves each dictation in
 * turn, the earlier recognition must be gone before the next start().
 */
#pragma once

#include "platform/DetachedTask.h"
#include "services/assistant/speech/SpeechRecognizer.h"

#include <memory>
#include <string>

namespace orvane::testing {

// A recogniser the test speaks through: permission answers and results are
// posted to the main loop as the real one's are; `running` tells whether a
// dictation holds its audio.
class FakeSpeechRecognizer : public SpeechRecognizer {
public:
    bool authorized = true;
    MicrophoneAccess microphone = MicrophoneAccess::granted;
    bool available = true;
    bool startSucceeds = true;
    int microphoneRequests = 0;
    int starts = 0;
    std::string startedLocale;

    bool running() const { return state_->running; }
    // A result of the running dictation, delivered on the main loop.
    void say(const std::string& transcript, bool isFinal = false) {
        deliver(Result{transcript, isFinal}, std::nullopt);
    }
    void fail(const std::string& error, bool beforeAudio = false) {
        deliver(std::nullopt, Failure{error, beforeAudio});
    }

    void requestAuthorization(std::function<void(bool)> answer) override {
        // The answer is captured at the request, so changing the field afterwards affects only
        // later requests.
        DetachedTask::postToMainLoop([answer, granted = authorized] { answer(granted); });
    }
    void requestMicrophoneAccess(std::function<void(MicrophoneAccess)> answer) override {
        ++microphoneRequests;
        DetachedTask::postToMainLoop([answer, access = microphone] { answer(access); });
    }
    bool isAvailable(const std::string&) const override { return available; }
    std::unique_ptr<SpeechRecognition> start(const std::string& locale, ResultHandler onResult) override {
        // Counted and noted before the outcome is chosen, so a failed start shows up in both
        // fields too.
        ++starts;
        startedLocale = locale;
        if (!startSucceeds)
            return nullptr;
        state_->running = true;
        state_->handler = std::move(onResult);
        return std::make_unique<Recognition>(state_);
    }

private:
    struct State {
        bool running = false;
        ResultHandler handler;
    };
    struct Recognition : SpeechRecognition {
        explicit Recognition(std::shared_ptr<State> state) : state(std::move(state)) {}
        // Letting go of the recognition is what stops the dictation: running() turns false and the
        // handler is dropped.
        ~Recognition() override {
            state->running = false;
            state->handler = nullptr;
        }
        std::shared_ptr<State> state;
    };
    void deliver(std::optional<Result> result, std::optional<Failure> error) {
        DetachedTask::postToMainLoop([state = state_, result, error] {
            // Checked at delivery, not at posting: a result still queued when the dictation ends
            // is dropped.
            if (state->running && state->handler)
                state->handler(result, error);
        });
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace orvane::testing
