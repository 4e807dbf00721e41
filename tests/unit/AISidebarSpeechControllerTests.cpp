// Dictation's controller: its steps from the microphone button to the
// transcript with a recogniser the test speaks through, its failure texts
// and clock on virtual time; through the real offline recogniser, one spoken
// sentence read from a file instead of the microphone, and capture sources
// that open and fail, or give nothing.

#include "services/assistant/speech/GStreamerSpeechRecognizer.h"
#include "stores/AISidebarSpeechController.h"

#include "support/FakeSpeechRecognizer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Joins the controller to a fake recogniser and a virtual clock. The controller is declared last
// because it is built from the other two, and so it is also destroyed before them. Its locale is
// fixed, so the tests do not depend on the machine's.
class AISidebarSpeechControllerTest : public ::testing::Test {
protected:
    // Starts and runs the main loop until the attempt has ended.
    void start() {
        // The callback comes for a refused start as well as for a successful one, so a test must
        // still ask isListening() afterwards.
        bool ended = false;
        controller.startListening([&] { ended = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return ended; }));
    }

    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    VirtualScheduler scheduler;
    AISidebarSpeechController controller{recognizer, scheduler, std::string("en_GB.UTF-8")};
};

// Each row breaks one condition of a start and names the text the user then sees, as the status
// and in the row alike.
TEST_F(AISidebarSpeechControllerTest, AStartThatCannotListenSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(FakeSpeechRecognizer&)> setUp;
        const char* status;
    } cases[] = {
        {"speech refused", [](auto& r) { r.authorized = false; }, "Speech recognition is not allowed."},
        {"microphone refused", [](auto& r) { r.microphone = SpeechRecognizer::MicrophoneAccess::refused; },
         "Microphone access is not allowed."},
        {"no microphone", [](auto& r) { r.microphone = SpeechRecognizer::MicrophoneAccess::absent; },
         "Speech recognition is unavailable."},
        {"no recogniser", [](auto& r) { r.available = false; }, "Speech recognition is unavailable."},
        {"audio fails", [](auto& r) { r.startSucceeds = false; }, "Could not start dictation."},
    };
    // The controller stays the same through all rows; assigning a new fake over the shared one
    // resets its switches and counters, so a row starts with only its own fault.
    for (const auto& c : cases) {
        *recognizer = FakeSpeechRecognizer();
        c.setUp(*recognizer);
        start();
        EXPECT_FALSE(controller.isListening()) << c.name;
        EXPECT_EQ(controller.statusMessage(), c.status) << c.name;
        EXPECT_EQ(controller.displayText(), c.status) << c.name;
        EXPECT_FALSE(recognizer->running()) << c.name;
        EXPECT_EQ(scheduler.pendingCount(), 0u) << c.name; // no clock either
        // Speech permission is asked first: when it is refused, the microphone is not asked for at
        // all. In the other rows it is asked once, even where no recogniser is available.
        EXPECT_EQ(recognizer->microphoneRequests, std::string(c.name) == "speech refused" ? 0 : 1) << c.name;
    }
    // Without any recogniser at all.
    AISidebarSpeechController silent{nullptr, scheduler};
    // No main loop runs here: with nothing to ask, the answer is there when the call returns.
    silent.startListening();
    EXPECT_EQ(silent.statusMessage(), "Speech recognition is unavailable.");
}

TEST_F(AISidebarSpeechControllerTest, ADictationListensUntilItsWordsAreTakenOrDropped) {
    // The call returns before the permissions are answered; the answers arrive through the main
    // loop, so the checks up to the first wait see the state in between.
    controller.startListening();
    // Before any permission has answered: the row shows, nothing listens yet.
    EXPECT_FALSE(controller.isListening());
    EXPECT_EQ(controller.statusMessage(), "Listening...");
    EXPECT_EQ(controller.elapsedText(), "00:00");
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.isListening(); }));
    EXPECT_EQ(recognizer->startedLocale, "en_GB.UTF-8");
    EXPECT_EQ(controller.displayText(), "Listening...");

    recognizer->say("open the");
    // Each result holds the whole sentence so far and replaces the one before it; it is not
    // appended.
    recognizer->say("open the weather ");
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.transcript() == "open the weather "; }));
    EXPECT_EQ(controller.displayText(), "open the weather "); // not trimmed for the row
    controller.startListening();                              // listening already: nothing
    EXPECT_EQ(recognizer->starts, 1);

    // The returned words are trimmed, while transcript() keeps the trailing space.
    EXPECT_EQ(controller.stopListening(), "open the weather");
    EXPECT_FALSE(controller.isListening());
    EXPECT_FALSE(controller.statusMessage());
    EXPECT_FALSE(recognizer->running());
    EXPECT_EQ(controller.transcript(), "open the weather "); // kept until the next start

    // A new start clears the transcript the last dictation left.
    start();
    EXPECT_EQ(controller.transcript(), "");
    recognizer->say("gone");
    ASSERT_TRUE(runMainLoopUntil([&] { return controller.transcript() == "gone"; }));
    // Unlike stopListening(), which keeps the transcript, a cancel drops the words already heard.
    controller.cancelListening();
    EXPECT_EQ(controller.transcript(), "");
    EXPECT_FALSE(controller.statusMessage());
    EXPECT_FALSE(recognizer->running());
}

TEST_F(AISidebarSpeechControllerTest, TheRecogniserEndingTheDictationLeavesItsTextShowing) {
    // Both rounds use one controller, so the second also shows that a dictation ended by the
    // recogniser can be followed by a new start.
    for (bool failing : {false, true}) {
        start();
        recognizer->say("take me home");
        // A failure keeps the last partial words; a final result, marked by the true, replaces
        // them and ends the dictation.
        if (failing)
            recognizer->fail("the audio went");
        else
            recognizer->say("take me home now", true);
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller.isListening(); })) << failing;
        EXPECT_EQ(controller.transcript(), failing ? "take me home" : "take me home now");
        EXPECT_EQ(controller.statusMessage(), "Listening..."); // the row stays, its buttons off
        EXPECT_FALSE(recognizer->running());
    }
}

TEST_F(AISidebarSpeechControllerTest, ACaptureThatFailsBeforeAnyAudioSaysSo) {
    start();
    ASSERT_TRUE(controller.isListening());
    // The true marks a failure before any audio. It changes the status to the start's failure
    // text, where the failure in the test above left "Listening..." standing; the recogniser's own
    // message is not shown.
    recognizer->fail("Could not open device.", true);
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller.isListening(); }));
    EXPECT_EQ(controller.statusMessage(), "Could not start dictation.");
    EXPECT_EQ(controller.displayText(), "Could not start dictation.");
    EXPECT_FALSE(recognizer->running());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(AISidebarSpeechControllerTest, ACancelWhileAskingKeepsTheMicrophoneClosed) {
    controller.startListening();
    controller.cancelListening(); // the panel closes before the answers come
    // Time for the pending answers to arrive: a start they still caused would be counted below.
    runMainLoopFor(0.05);
    EXPECT_EQ(recognizer->starts, 0);
    EXPECT_FALSE(controller.isListening());
    EXPECT_FALSE(controller.statusMessage());
}

TEST_F(AISidebarSpeechControllerTest, TheClockCountsWholeSecondsSinceTheAudioStarted) {
    start();
    ASSERT_TRUE(controller.isListening());
    // Part seconds are cut off, not rounded: 0.99 s still shows 00:00, 0.99 + 58.01 = 59 s shows
    // 00:59, and one second more carries into the minutes.
    scheduler.advance(Seconds(0.99));
    EXPECT_EQ(controller.elapsedText(), "00:00");
    scheduler.advance(Seconds(58.01));
    EXPECT_EQ(controller.elapsedText(), "00:59");
    scheduler.advance(Seconds(1));
    EXPECT_EQ(controller.elapsedText(), "01:00");
    controller.stopListening();
    scheduler.advance(Seconds(5));
    EXPECT_EQ(controller.elapsedText(), "01:00"); // the last value stays until the next start
    // Stopping also takes the clock's next tick off the scheduler.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // The formatting alone: a negative time counts as zero, 75.9 s is cut to 75 = 60 + 15, and
    // 6000 s gives 100 minutes, since there is no field for hours.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {-3, "00:00"}, {75.9, "01:15"}, {6000, "100:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(AISidebarSpeechController::elapsedString(Seconds(c.seconds)), c.text) << c.seconds;
}

TEST(SpeechRecognitionTest, ASpokenSentenceIsRecognisedByTheOfflineBackend) {
    if (!GStreamerSpeechRecognizer::hasBackend())
        GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed (gstreamer1.0-pocketsphinx)";
    TestEnvironment env;
    const auto wav = env.tmp() / "spoken.wav";
    const std::string command =
        "espeak-ng -v en-us -s 140 -w '" + wav.string() + "' 'open the weather forecast'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "espeak-ng makes the spoken sentence";
    // The file takes the microphone's place as the front of the pipeline; the quotes keep a path
    // with spaces in one piece.
    auto recognizer = std::make_shared<GStreamerSpeechRecognizer>(GStreamerSpeechRecognizer::Options{
        .audioSource = "filesrc location=\"" + wav.string() + "\" ! wavparse"});
    ASSERT_TRUE(recognizer->isAvailable("en_US.UTF-8")) << "pocketsphinx-en-us holds the English model";
    EXPECT_FALSE(recognizer->isAvailable("xx_YY.UTF-8"));
    // Never advanced in this test: the recogniser works in real time, which is why the waits below
    // are long.
    VirtualScheduler scheduler;
    AISidebarSpeechController controller{recognizer, scheduler, std::string("en_US.UTF-8")};
    bool ended = false;
    controller.startListening([&] { ended = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 30));
    ASSERT_TRUE(controller.isListening()) << controller.displayText();
    // The file ends the dictation as the end of the audio.
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller.isListening(); }, 60));
    // One word is enough, so the test does not hang on the recogniser hearing the whole synthetic
    // sentence right.
    EXPECT_NE(controller.transcript().find("weather"), std::string::npos) << controller.transcript();
}

// Half a second of silence, 16 kHz mono, as a WAV file.
void writeSilence(const std::filesystem::path& file) {
    // 16000 / 2 = 8000 samples of two bytes each make 16000 bytes of sound.
    const std::uint32_t rate = 16000, samples = rate / 2, dataSize = samples * 2;
    std::string wav = "RIFF";
    // Writes the lowest byte first, as WAV needs on every machine: 16000, or 0x3E80, in four bytes
    // is 80 3E 00 00.
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(char((value >> (8 * i)) & 0xff));
    };
    // The size counts what follows this field: 36 bytes of header and the sound, here 16036 in a
    // file of 16044 bytes.
    put(36 + dataSize, 4);
    wav += "WAVEfmt ";
    // The format block: its length of 16, PCM, one channel, the sample rate, 32000 bytes a second,
    // two bytes a sample, 16 bits.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(dataSize, 4);
    wav.append(dataSize, '\0');
    writeFile(file, wav);
}

// Access counts as granted once audio has come; a source that opens and then
// fails, or gives nothing, is no microphone to dictate with.
TEST(SpeechRecognitionTest, TheMicrophoneCountsAsAllowedOnlyOnceItsAudioCame) {
    if (!GStreamerSpeechRecognizer::hasBackend())
        GTEST_SKIP() << "GStreamer's pocketsphinx element is not installed (gstreamer1.0-pocketsphinx)";
    TestEnvironment env;
    std::filesystem::create_directories(env.tmp());
    const auto wav = env.tmp() / "silence.wav";
    writeSilence(wav);
    const std::string file = "filesrc location=\"" + wav.string() + "\" ! wavparse";
    using Access = SpeechRecognizer::MicrophoneAccess;
    // Refused and absent are told apart by how the source fails. One that breaks, on opening or
    // just after, counts as refused; one that stays silent, is only a test tone or does not exist
    // counts as absent.
    const struct {
        const char* what;
        std::string source;
        Access access;
    } cases[] = {
        {"audio comes", file, Access::granted},
        {"opens, then fails as the capture starts", file + " ! identity error-after=1", Access::refused},
        {"does not open", "filesrc location=/nonexistent/mic.wav ! wavparse", Access::refused},
        {"opens and never gives audio", "appsrc is-live=true format=time", Access::absent},
        {"the stand-in tone of a machine without one", "audiotestsrc", Access::absent},
        {"no such source", "no-such-capture-source", Access::absent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing is ever pushed into the appsrc row, so its answer has to come from the wait for
        // the first audio, 400 ms here and well within the main loop's 20 seconds.
        GStreamerSpeechRecognizer recognizer(
            {.audioSource = c.source, .firstAudioWait = std::chrono::milliseconds(400)});
        // Empty until the callback comes, so that a missing answer cannot pass for one of the
        // access values.
        std::optional<Access> answer;
        recognizer.requestMicrophoneAccess([&](Access access) { answer = access; });
        ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }, 20));
        EXPECT_EQ(*answer, c.access);
    }

    // The panel's controller on the source that fails after it opened: the
    // reason shows, and nothing listens.
    auto failing = std::make_shared<GStreamerSpeechRecognizer>(
        GStreamerSpeechRecognizer::Options{.audioSource = file + " ! identity error-after=1"});
    VirtualScheduler scheduler;
    AISidebarSpeechController controller{failing, scheduler, std::string("en_US.UTF-8")};
    bool ended = false;
    controller.startListening([&] { ended = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ended; }, 20));
    EXPECT_FALSE(controller.isListening());
    // The same text as for a refused microphone in the fake's table: the real recogniser reports
    // this source as refused.
    EXPECT_EQ(controller.statusMessage(), "Microphone access is not allowed.");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
