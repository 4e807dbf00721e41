#pragma once

#include "models/AIConversationTurn.h"
#include "models/AIModel.h"
#include "models/AIPageContext.h"
#include "models/AIReasoningEffort.h"
#include "services/assistant/replies/KivoRequest.h"
#include "services/assistant/replies/RemoteKivoStream.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The one way the assistant asks a language model a question: the reply
// comes as a stream of text pieces and browser-control requests, from the
// connection the preferences choose (the hosted service, or the provider of
// the direct model with the user's own key), or, in test mode, from a fixed
// script. Preferences, the session token and the key are read once, when
// the reply starts; nothing outlives a reply. Call on the main loop.
class RemoteKivoService {
public:
    using Handlers = RemoteKivoStream::Handlers;

    // The reply to a prompt about a page, after the given turns.
    static RemoteKivoStream streamResponse(const std::string& prompt, const AIPageContext& context,
                                           const std::vector<AIConversationTurn>& recentTurns,
                                           Handlers handlers);
    // The reply straight from the direct model's provider with the personal key.
    static RemoteKivoStream streamDirectResponse(const std::string& prompt, const AIPageContext& context,
                                                 const std::vector<AIConversationTurn>& recentTurns,
                                                 Handlers handlers);

    // The text a provider is given: the recent turns that hold text, the page
    // context and the prompt, as labelled sections.
    static std::string modelInput(const std::string& prompt, const AIPageContext& context,
                                  const std::vector<AIConversationTurn>& recentTurns);
    // The instructions every direct request carries.
    static const std::string& systemPrompt();

    // The providers' requests, as sent. They fail only when the input is text
    // that JSON cannot carry.
    using Built = tl::expected<KivoRequest, KivoReplyError>;
    static Built openAIRequest(const AIModel& model, const std::string& apiKey, AIReasoningEffort effort,
                               const std::string& input);
    static Built anthropicRequest(const AIModel& model, const std::string& apiKey, AIReasoningEffort effort,
                                  const std::string& input);
    static Built googleRequest(const AIModel& model, const std::string& apiKey, const std::string& input);
    // OpenAI counts reasoning against the output cap: the reply's 600 tokens
    // and room to reason at the effort, within what the model can write.
    static std::int64_t openAIOutputTokenLimit(const AIModel& model, AIReasoningEffort effort);

private:
    static RemoteKivoStream streamOrvaneResponse(const std::string& prompt, const AIPageContext& context,
                                                 const std::vector<AIConversationTurn>& recentTurns,
                                                 Handlers handlers);
    static RemoteKivoStream uiTestingStreamingResponse(Handlers handlers);
};

} // namespace orvane
