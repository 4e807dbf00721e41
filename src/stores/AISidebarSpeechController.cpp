/*
 * Runs one dictation at a time for the sidebar and publishes its transcript, status and elapsed
 * time as observable values. startListening() asks for speech permission, then for the microphone,
 * and only then opens the recogniser, whose results feed the transcript until a final result, a
 * failure or a stop. Those steps finish later, so each carries the attempt number it began with;
 * starting, stopping or cancelling raises attempts_ and makes older callbacks stale. Callbacks
 * also check the lifetime token before touching the controller.
 */
#include "stores/AISidebarSpeechController.h"

#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "services/assistant/speech/SpeechRecognizer.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// A null second argument only queries the locale and changes nothing.
std::string currentLocale() {
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    return locale ? locale : "C";
}

} // namespace

AISidebarSpeechController::AISidebarSpeechController(std::shared_ptr<SpeechRecognizer> recognizer,
                                                     Scheduler& scheduler, std::optional<std::string> locale)
    : recognizer_(std::move(recognizer)), scheduler_(scheduler),
      locale_(locale ? std::move(*locale) : currentLocale()) {}

AISidebarSpeechController::~AISidebarSpeechController() {
    elapsedTask_.cancel();
}

void AISidebarSpeechController::startListening(std::function<void()> done) {
    // isListening turns true only once the recogniser has started. A second call while permission
    // is still being asked therefore gets past this test, takes a new attempt and makes the first
    // one stale.
    if (isListening()) {
        if (done)
            done();
        return;
    }
    const std::uint64_t attempt = ++attempts_;
    transcript.set("");
    statusMessage.set(tr("Listening..."));
    elapsedText.set("00:00");
    auto alive = lifetime_.observer();
    // An attempt still asking when the dictation was stopped, cancelled or
    // started again goes no further: the microphone never opens behind a
    // panel that is gone.
    auto current = [this, alive, attempt] { return alive.isAlive() && attempt == attempts_; };
    // done runs for refused, failed and superseded attempts too, so it does not mean that
    // listening began. It is dropped only when the controller is gone.
    auto finish = [alive, done = std::move(done)] {
        if (done && alive.isAlive())
            done();
    };
    if (!recognizer_) {
        statusMessage.set(tr("Speech recognition is unavailable."));
        finish();
        return;
    }
    // The microphone is asked for only after speech recognition is granted, so a refusal here
    // spares the user the second request.
    recognizer_->requestAuthorization([this, current, finish](bool granted) {
        if (!current())
            return finish();
        if (!granted) {
            statusMessage.set(tr("Speech recognition is not allowed."));
            return finish();
        }
        using Access = SpeechRecognizer::MicrophoneAccess;
        recognizer_->requestMicrophoneAccess([this, current, finish](Access access) {
            if (!current())
                return finish();
            if (access == Access::refused)
                statusMessage.set(tr("Microphone access is not allowed."));
            // Without a microphone nothing could be heard.
            else if (access == Access::absent || !recognizer_->isAvailable(locale_))
                statusMessage.set(tr("Speech recognition is unavailable."));
            else
                startAudioRecognition();
            finish();
        });
    });
}

void AISidebarSpeechController::startAudioRecognition() {
    // Clears any recognition and clock still held before a new one opens.
    stopAudioRecognition();
    auto alive = lifetime_.observer();
    const std::uint64_t attempt = attempts_;
    recognition_ =
        recognizer_->start(locale_, [this, alive, attempt](std::optional<SpeechRecognizer::Result> result,
                                                           std::optional<SpeechRecognizer::Failure> failure) {
            // A final result or a failure ends the recognition without raising attempts_, so the
            // empty recognition_ is what turns away later calls from the same attempt.
            if (!alive.isAlive() || attempt != attempts_ || !recognition_)
                return;
            if (result)
                transcript.set(result->transcript);
            // A device that opened and then gave no audio: the dictation never
            // started, which the row says instead of a "Listening..." that stays.
            if (failure && failure->beforeAudio)
                statusMessage.set(tr("Could not start dictation."));
            // Last: it drops the recognition, and this handler with it.
            if (failure || (result && result->isFinal))
                stopAudioRecognition();
        });
    if (!recognition_) {
        stopAudioRecognition();
        statusMessage.set(tr("Could not start dictation."));
        return;
    }
    // The clock counts from here, so time spent on the permission requests is not included.
    startedAt_ = scheduler_.now();
    isListening.set(true);
    startElapsedClock();
}

// Leaves the transcript, the status and attempts_ alone, so text already heard survives when the
// recogniser ends by itself. It can be called when nothing is running.
void AISidebarSpeechController::stopAudioRecognition() {
    recognition_.reset();
    elapsedTask_.cancel();
    startedAt_.reset();
    if (isListening())
        isListening.set(false);
}

std::string AISidebarSpeechController::stopListening() {
    // Raised first, so that a pending permission answer or a late result can no longer act.
    ++attempts_;
    stopAudioRecognition();
    if (statusMessage())
        statusMessage.set(std::nullopt);
    // Only the returned copy is trimmed; the transcript itself stays as heard until the next start
    // or a cancel.
    return UnicodeText::trimmingWhitespaceAndNewlines(transcript());
}

void AISidebarSpeechController::cancelListening() {
    ++attempts_;
    // Unlike stopListening(), this throws the text away, and does so before isListening turns
    // false.
    if (!transcript().empty())
        transcript.set("");
    stopAudioRecognition();
    if (statusMessage())
        statusMessage.set(std::nullopt);
}

std::string AISidebarSpeechController::displayText() const {
    // Heard text takes precedence, so a status message shows only while the transcript is empty.
    if (!transcript().empty())
        return transcript();
    if (statusMessage())
        return *statusMessage();
    return tr("Listening...");
}

void AISidebarSpeechController::startElapsedClock() {
    elapsedTask_.cancel();
    auto alive = lifetime_.observer();
    // Each tick schedules the next, and stopAudioRecognition() breaks the chain by cancelling the
    // pending one.
    elapsedTask_ = scheduler_.schedule(Seconds(1), [this, alive] {
        if (!alive.isAlive())
            return;
        updateElapsedText();
        startElapsedClock();
    });
}

void AISidebarSpeechController::updateElapsedText() {
    // Measured from the start time instead of counting ticks, so late ticks add no drift: a fifth
    // tick at 5.4 seconds still shows "00:05".
    const std::string text =
        startedAt_ ? elapsedString(scheduler_.now() - *startedAt_) : std::string("00:00");
    if (text != elapsedText())
        elapsedText.set(text);
}

std::string AISidebarSpeechController::elapsedString(Seconds elapsed) {
    // Fractions are cut off and negative times become zero: 65.9 gives "01:05". Minutes run on
    // past the hour, so 3725 seconds give "62:05".
    const auto seconds = static_cast<long long>(std::max(0.0, std::trunc(elapsed.count())));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

// A fixed pattern that does not follow the microphone. The list is static, so the returned
// reference outlives the call.
const std::vector<double>& AISidebarSpeechController::waveformLevels() {
    static const std::vector<double> levels{0.12, 0.18, 0.10, 0.22, 0.34, 0.16, 0.42, 0.28, 0.58,
                                            0.36, 0.70, 0.30, 0.44, 0.24, 0.54, 0.20, 0.48, 0.34,
                                            0.64, 0.26, 0.40, 0.18, 0.32, 0.22, 0.52, 0.30, 0.46,
                                            0.28, 0.68, 0.36, 0.24, 0.20, 0.38, 0.18, 0.28, 0.14};
    return levels;
}

} // namespace orvane
