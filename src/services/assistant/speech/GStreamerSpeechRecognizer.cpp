/*
 * Turns captured audio into text with a GStreamer pipeline built around pocketsphinx, and can test
 * beforehand whether the capture source delivers sound. Starting a dictation finds a model folder
 * for the locale, links source, converters, recognizer and a sink, and gives the pipeline to a
 * Recognition object. That object turns bus messages into results on the main loop and stops the
 * audio when it is destroyed. The test uses a short pipeline of its own on a background task.
 * Streaming threads only report the first buffer, through an atomic flag or a bus message.
 */
#include "services/assistant/speech/GStreamerSpeechRecognizer.h"

#include "platform/DetachedTask.h"
#include "platform/GLibError.h"
#include "platform/GObjectRef.h"
#include "platform/Log.h"
#include "platform/ScopedSource.h"
#include "platform/UnicodeText.h"

#include <glib.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

namespace orvane {

namespace {

constexpr const char* logCategory = "Dictation";

// The first caller starts GStreamer and the others wait for its result, which matters because the
// microphone check runs off the main loop. A failure is remembered and not tried again.
bool initializeGStreamer() {
    static std::once_flag once;
    static bool initialized = false;
    std::call_once(once, [] {
        GLibError error;
        initialized = gst_init_check(nullptr, nullptr, error.out());
        error.log(Log::Level::warning, logCategory, "start GStreamer");
    });
    return initialized;
}

// "en_US.UTF-8" gives {"en", "us"}; the C locale speaks English.
std::pair<std::string, std::string> languageAndRegion(const std::string& locale) {
    // Drops the encoding and modifier: "de_DE@euro" becomes "de_DE". With neither present,
    // find_first_of gives npos and the whole name stays.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return {"en", "us"};
    // Lower case is what the model folders are matched against. The ASCII version ignores the
    // process locale, so a Turkish setting does not change how "I" is lowered.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return g_ascii_tolower(c); });
    // Only the first separator splits, so "zh_Hant_TW" gives {"zh", "hant_tw"}. A bare "fr" gives
    // an empty region, and modelFor then goes straight to its search by language.
    const auto separator = name.find_first_of("_-");
    if (separator == std::string::npos)
        return {name, ""};
    return {name.substr(0, separator), name.substr(separator + 1)};
}

// The source as the pipeline holds it; a bin of the description's elements.
GObjectRef<GstElement> sourceBin(const std::string& description) {
    GLibError error;
    // TRUE gives the bin outer pads for the unlinked pads inside it. Linking and watchFirstAudio
    // both depend on the "src" pad this makes. Both callers test the result, since a description
    // that cannot be parsed yields no bin.
    GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, error.out());
    error.log(Log::Level::warning, logCategory, "make the capture source");
    return GObjectRef<GstElement>::sink(bin);
}

// autoaudiosrc stands in a test tone when no capture source opens.
bool isStandIn(GstElement* element) {
    bool standIn = false;
    GstIterator* iterator = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(iterator, &item) == GST_ITERATOR_OK) {
        auto* child = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(child);
        // Compares the factory's name, because an element's own name can be anything.
        if (factory &&
            g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "audiotestsrc") == 0)
            standIn = true;
        // Releases the child held by the value, so the next round can fill it again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);
    return standIn;
}

// Calls `arrived` (on a streaming thread) when the first buffer leaves the source.
void watchFirstAudio(GstElement* source, std::function<void()> arrived) {
    // The lookup returns a reference, released at the end of this function; the probe stays on the
    // pad without it. A source with no such pad never reports audio.
    GstPad* pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            // The probe removes itself after one buffer, which also deletes the function it holds.
            // If no buffer ever comes, the function is deleted along with the pad's probe.
            return GST_PAD_PROBE_REMOVE;
        },
        new std::function<void()>(std::move(arrived)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gst_object_unref(pad);
}

// Access counts as granted only once audio has come from the source: a
// device can open (reach READY) and still fail as the capture starts.
SpeechRecognizer::MicrophoneAccess captureSourceAccess(const std::string& description,
                                                       std::chrono::milliseconds firstAudioWait) {
    using Access = SpeechRecognizer::MicrophoneAccess;
    // The answer is absent when GStreamer or an element is missing, the link fails, only a test
    // tone is found, or no audio comes in time. It is refused when the source fails to open or
    // start, or ends before any audio.
    if (!initializeGStreamer())
        return Access::absent;
    auto source = sourceBin(description);
    auto pipeline = GObjectRef<GstElement>::sink(gst_pipeline_new("capture-check"));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!source || !sink) {
        // The sink is not in a bin yet, so its floating reference is claimed and dropped here to
        // free it.
        if (sink)
            gst_object_unref(gst_object_ref_sink(sink));
        return Access::absent;
    }
    // Without this the sink would hold buffers back to the clock's pace, which is of no use when
    // nothing is played.
    g_object_set(sink, "sync", FALSE, nullptr);
    // From here on the pipeline owns the sink, so later returns do not release it. The source
    // keeps the extra reference held by its wrapper.
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), sink, nullptr);
    if (!gst_element_link(source.get(), sink))
        return Access::absent;
    // An element must be back in the NULL state before it is freed. This is declared after the
    // pipeline's own reference, so it is destroyed before it, on every return below.
    struct Stop {
        GstElement* pipeline;
        ~Stop() { gst_element_set_state(pipeline, GST_STATE_NULL); }
    } stop{pipeline.get()};
    if (gst_element_set_state(pipeline.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        return Access::refused;
    // Asked only after READY, because autoaudiosrc picks the element inside it while opening.
    // Before that there is no child to recognise.
    if (isStandIn(source.get()))
        return Access::absent;
    GstBus* bus = gst_element_get_bus(pipeline.get());
    // The probe runs on a streaming thread, so it posts to the bus that this thread waits on. The
    // plain pointer is good for as long as needed, because Stop ends streaming before the pipeline
    // is released.
    watchFirstAudio(source.get(), [pipeline = pipeline.get()] {
        gst_element_post_message(pipeline, gst_message_new_application(
                                               GST_OBJECT(pipeline), gst_structure_new_empty("first-audio")));
    });
    // Stays like this when the start fails, or when an error or end of stream comes before the
    // first buffer.
    Access access = Access::refused;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        // Waits for whichever of the three comes first and discards other messages. The bus counts
        // in nanoseconds, so a wait of 1500 ms is passed as 1,500,000,000.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::chrono::nanoseconds(firstAudioWait).count()),
            GstMessageType(GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message) {
            // It opened but no audio came: nothing to hear here.
            access = Access::absent;
        } else {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_APPLICATION) {
                access = Access::granted;
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* raw = nullptr;
                gst_message_parse_error(message, &raw, nullptr);
                GLibError(raw).log(Log::Level::warning, logCategory, "start the capture source");
            }
            gst_message_unref(message);
        }
    }
    gst_object_unref(bus);
    return access;
}

// One running dictation, for as long as the object lives. The bus watch holds a plain pointer to
// it, so it must stay at one address, which its owner's unique_ptr ensures.
class Recognition : public SpeechRecognition {
public:
    Recognition(GObjectRef<GstElement> pipeline, SpeechRecognizer::ResultHandler handler)
        : pipeline_(std::move(pipeline)), handler_(std::move(handler)) {}
    ~Recognition() override {
        // The watch goes first, so no message can reach an object that is being torn down.
        watch_.reset();
        // Stops the streaming threads before the pipeline goes.
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }

    bool start(GstElement* source) {
        // Placed before playback starts, so the first buffer cannot slip past. The probe shares
        // ownership of the flag and does not touch this object from its thread.
        watchFirstAudio(source, [heard = heard_] { heard->store(true); });
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        watch_ = ScopedSource(gst_bus_add_watch(bus, &Recognition::busMessage, this));
        gst_object_unref(bus);
        // The caller drops the object on false, and the destructor then returns the half-started
        // pipeline to NULL.
        if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            Log::write(Log::Level::warning, logCategory, "Could not start the dictation's audio");
            return false;
        }
        return true;
    }

private:
    static gboolean busMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<Recognition*>(data);
        // The handler may drop this recognition: nothing is touched after it.
        auto handler = self->handler_;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            // Other elements post messages of this type too, and those are skipped.
            if (!structure || !gst_structure_has_name(structure, "pocketsphinx"))
                break;
            const char* hypothesis = gst_structure_get_string(structure, "hypothesis");
            // Stays FALSE if the message has no such field, so the text counts as provisional.
            gboolean final = FALSE;
            gst_structure_get_boolean(structure, "final", &final);
            // pocketsphinx ends an utterance at every pause; the dictation
            // goes on, its text made of the utterances so far.
            const std::string text = self->joined(hypothesis ? hypothesis : "");
            // Each hypothesis is joined to the committed text, not to the one before it. After
            // "hello" is committed, "wor" shows "hello wor", and a final "world" commits "hello
            // world". The result is still marked as not final, because only the end of the stream
            // closes the dictation.
            if (final)
                self->committed_ = text;
            if (handler)
                handler(SpeechRecognizer::Result{text, false}, std::nullopt);
            break;
        }
        // The closing result: the committed utterances, this time marked final.
        case GST_MESSAGE_EOS:
            if (handler)
                handler(SpeechRecognizer::Result{self->committed_, true}, std::nullopt);
            // If the handler has dropped the recognition, its watch is already removed and this
            // value does not bring it back.
            return G_SOURCE_CONTINUE;
        case GST_MESSAGE_ERROR: {
            GError* raw = nullptr;
            gst_message_parse_error(message, &raw, nullptr);
            GLibError error(raw);
            error.log(Log::Level::warning, logCategory, "go on with the dictation");
            // The failure's second member is true when the error came before any audio had left
            // the source. That separates a microphone that never worked from one that stopped
            // midway.
            if (handler)
                handler(std::nullopt,
                        SpeechRecognizer::Failure{error.message("The dictation's audio failed."),
                                                  !self->heard_->load()});
            return G_SOURCE_CONTINUE;
        }
        default:
            break;
        }
        return G_SOURCE_CONTINUE;
    }

    // When one side is empty the other is returned alone, so no stray space appears. Silence after
    // "hello" still gives "hello".
    std::string joined(const std::string& hypothesis) const {
        if (committed_.empty() || hypothesis.empty())
            return committed_.empty() ? hypothesis : committed_;
        return committed_ + " " + hypothesis;
    }

    GObjectRef<GstElement> pipeline_;
    SpeechRecognizer::ResultHandler handler_;
    std::string committed_;
    // Set from a streaming thread once audio has left the source.
    std::shared_ptr<std::atomic<bool>> heard_ = std::make_shared<std::atomic<bool>>(false);
    ScopedSource watch_;
};

} // namespace

GStreamerSpeechRecognizer::GStreamerSpeechRecognizer() : GStreamerSpeechRecognizer(Options{}) {}

GStreamerSpeechRecognizer::GStreamerSpeechRecognizer(Options options) : options_(std::move(options)) {}

// Looks the element up in the plugin registry without making one. The lookup returns a reference,
// which is released at once.
bool GStreamerSpeechRecognizer::hasBackend() {
    if (!initializeGStreamer())
        return false;
    GstElementFactory* factory = gst_element_factory_find("pocketsphinx");
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

std::optional<std::filesystem::path> GStreamerSpeechRecognizer::modelFor(const std::string& locale) const {
    const auto [language, region] = languageAndRegion(locale);
    // For a folder "en-us" this wants the directory en-us/en-us and the files en-us/en-us.lm.bin
    // and en-us/cmudict-en-us.dict. start() builds the same three paths, so the two must change
    // together. The error codes make an unreadable path count as incomplete and not throw.
    auto complete = [](const std::filesystem::path& folder) {
        const std::string name = folder.filename().string();
        std::error_code error;
        return std::filesystem::is_directory(folder / name, error) &&
               std::filesystem::exists(folder / (name + ".lm.bin"), error) &&
               std::filesystem::exists(folder / ("cmudict-" + name + ".dict"), error);
    };
    // An exact match for the region wins over whatever the search below would find.
    if (!region.empty() && complete(options_.modelDirectory / (language + "-" + region)))
        return options_.modelDirectory / (language + "-" + region);
    // Another region of the same language is understood too.
    std::error_code error;
    // A model directory that is missing or cannot be read gives no entries, and so no model.
    // Entries come in no set order, so with several regions installed the choice among them is not
    // fixed.
    for (const auto& entry : std::filesystem::directory_iterator(options_.modelDirectory, error)) {
        const std::string name = entry.path().filename().string();
        // The hyphen keeps "en" from matching a folder such as "eng-x". A request for "en_GB" with
        // only "en-us" installed ends up with "en-us".
        if ((name == language || name.rfind(language + "-", 0) == 0) && complete(entry.path()))
            return entry.path();
    }
    return std::nullopt;
}

void GStreamerSpeechRecognizer::requestAuthorization(std::function<void(bool)> answer) {
    // There is nothing to ask the user at this step. The answer still goes through the main loop,
    // so it never arrives inside the caller's own call.
    DetachedTask::postToMainLoop([answer = std::move(answer)] { answer(true); });
}

void GStreamerSpeechRecognizer::requestMicrophoneAccess(std::function<void(MicrophoneAccess)> answer) {
    // Opening a device can take its time: never on the main loop.
    DetachedTask::run<MicrophoneAccess>(
        TaskPriority::userInitiated,
        [source = options_.audioSource, wait = options_.firstAudioWait] {
            // Works on copies of the two options, so the check does not depend on this recognizer
            // still existing.
            return captureSourceAccess(source, wait);
        },
        std::move(answer));
}

bool GStreamerSpeechRecognizer::isAvailable(const std::string& locale) const {
    return hasBackend() && modelFor(locale).has_value();
}

// Returns null when a model, the plugin, an element, a link or the start itself fails. Trouble
// after that reaches the handler as a failure.
std::unique_ptr<SpeechRecognition> GStreamerSpeechRecognizer::start(const std::string& locale,
                                                                    ResultHandler onResult) {
    const auto model = modelFor(locale);
    if (!model || !hasBackend())
        return nullptr;
    auto pipeline = GObjectRef<GstElement>::sink(gst_pipeline_new("dictation"));
    auto source = sourceBin(options_.audioSource);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* recognizer = gst_element_factory_make("pocketsphinx", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!source || !convert || !resample || !recognizer || !sink) {
        // These four belong to no bin yet and have to be released by hand. The pipeline and the
        // source free themselves.
        for (GstElement* element : {convert, resample, recognizer, sink})
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        Log::write(Log::Level::warning, logCategory, "Could not make the dictation's pipeline");
        return nullptr;
    }
    // The folder's name is also the stem of the files inside it, as modelFor has checked.
    const std::string name = model->filename().string();
    g_object_set(recognizer, "hmm", (*model / name).c_str(), "lm", (*model / (name + ".lm.bin")).c_str(),
                 "dict", (*model / ("cmudict-" + name + ".dict")).c_str(), nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    // The pipeline takes over the elements here, so the returns below release none of them. The
    // converters sit before the recognizer to bring the source's audio to a format and rate it
    // accepts.
    gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), convert, resample, recognizer, sink, nullptr);
    if (!gst_element_link_many(source.get(), convert, resample, recognizer, sink, nullptr)) {
        Log::write(Log::Level::warning, logCategory, "Could not link the dictation's pipeline");
        return nullptr;
    }
    // The pipeline reference moves into the recognition, while source keeps its own and remains
    // valid for the call below.
    auto recognition = std::make_unique<Recognition>(std::move(pipeline), std::move(onResult));
    if (!recognition->start(source.get()))
        return nullptr;
    return recognition;
}

} // namespace orvane
