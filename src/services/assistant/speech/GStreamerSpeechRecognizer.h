#pragma once

#include "services/assistant/speech/SpeechRecognizer.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Offline dictation: a GStreamer pipeline from a capture source through
// pocketsphinx, running on GStreamer's own threads; its results reach the
// main loop through the pipeline's bus. There is no speech permission on
// this desktop, so authorisation is granted; the microphone counts as
// allowed once audio has come from its capture source (not a stand-in test
// tone), tried in a pipeline of its own before the dictation starts.
class GStreamerSpeechRecognizer : public SpeechRecognizer {
public:
    struct Options {
        // The capture source as a pipeline description: the microphone, or a
        // file ("filesrc location=... ! wavparse") in tests.
        std::string audioSource = "autoaudiosrc";
        // Where the pocketsphinx models live, one folder per language ("en-us").
        std::filesystem::path modelDirectory = "/usr/share/pocketsphinx/model";
        // How long a source that opened may take to give its first audio
        // before the machine counts as having no microphone.
        std::chrono::milliseconds firstAudioWait{4000};
    };

    GStreamerSpeechRecognizer();
    explicit GStreamerSpeechRecognizer(Options options);

    // GStreamer starts and has its pocketsphinx element.
    static bool hasBackend();
    // The model folder for the locale's language, if one is installed.
    std::optional<std::filesystem::path> modelFor(const std::string& locale) const;

    void requestAuthorization(std::function<void(bool)> answer) override;
    void requestMicrophoneAccess(std::function<void(MicrophoneAccess)> answer) override;
    bool isAvailable(const std::string& locale) const override;
    std::unique_ptr<SpeechRecognition> start(const std::string& locale, ResultHandler onResult) override;

private:
    Options options_;
};

} // namespace orvane
