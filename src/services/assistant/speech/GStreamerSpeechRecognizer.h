#pragma once

#include "services/assistant/speech/SpeechRecognizer.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Offline dictation: a GStreamer pipeline from a capture source through
// pocketsphinx, running on GStreamer's own threads; its results reach the
// main loop through the pipeline's bus. There is no speech permission on
// this desktop, so authorisation is granted; the microphone counts as
// allowed when its capture source opens (not a stand-in test tone).
class GStreamerSpeechRecognizer : public SpeechRecognizer {
public:
    struct Options {
        // The capture source as a pipeline description: the microphone, or a
        // file ("filesrc location=... ! wavparse") in tests.
        std::string audioSource = "autoaudiosrc";
        // Where the pocketsphinx models live, one folder per language ("en-us").
        std::filesystem::path modelDirectory = "/usr/share/pocketsphinx/model";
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
