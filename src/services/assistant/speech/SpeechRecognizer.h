#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// One dictation: audio from a capture source turned into text as it is
// spoken. Dropping it stops the audio and the recognition; nothing is
// reported after that.
class SpeechRecognition {
public:
    virtual ~SpeechRecognition() = default;
};

// Dictation behind a recogniser the program can swap: the offline backend,
// or a stand-in in tests. Every answer and result arrives on the main loop,
// never inside the call that asked for it.
class SpeechRecognizer {
public:
    // The best transcription so far; `isFinal` when the recogniser has
    // ended the dictation by itself (the audio ended or it gave up).
    struct Result {
        std::string transcript;
        bool isFinal = false;
    };
    // What ended a dictation that failed.
    struct Failure {
        std::string message;
        // No audio ever came: the capture did not start at all.
        bool beforeAudio = false;
    };
    // A result, or a failure (which ends the dictation too).
    using ResultHandler = std::function<void(std::optional<Result> result, std::optional<Failure> failure)>;

    virtual ~SpeechRecognizer() = default;

    // Whether speech may be recognised at all.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    // Whether audio can be captured: granted once a capture source has
    // delivered audio, refused when one is there but fails to open or to
    // start, absent when the machine has none or none gives any audio.
    enum class MicrophoneAccess { granted, refused, absent };
    virtual void requestMicrophoneAccess(std::function<void(MicrophoneAccess access)> answer) = 0;
    // Whether speech of this locale ("en_US.UTF-8", "de_DE", "C") can be
    // recognised here: a backend and a model of its language are present.
    virtual bool isAvailable(const std::string& locale) const = 0;
    // Starts listening; none when the audio could not be started.
    virtual std::unique_ptr<SpeechRecognition> start(const std::string& locale, ResultHandler onResult) = 0;
};

} // namespace orvane
