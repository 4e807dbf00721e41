#pragma once

#include "models/AIModel.h"
#include "models/AIReasoningEffort.h"
#include "models/KivoConnection.h"

#include <optional>
#include <string>

namespace orvane {

class Preferences;

// The assistant's stored choices in the preferences: which connection
// answers, the hosted and the direct model, and the reasoning effort. Every
// read goes to the preferences (and the keychain) afresh, so a change in the
// settings takes effect with the next question; a value that is absent or
// unusable reads as its default.
namespace KivoPreferences {

constexpr const char* connectionKey = "Orvane.Settings.ZuvOption.AskConnection";
constexpr const char* hostedModelKey = "Orvane.Settings.ZuvOption.AskHostedModel";
constexpr const char* directModelKey = "Orvane.Settings.ZuvOption.AskDirectModel";
// The whole record of a direct model that the catalogue does not hold.
constexpr const char* directModelInfoKey = "Orvane.Settings.ZuvOption.AskDirectModelInfo";
constexpr const char* reasoningEffortKey = "Orvane.Settings.ZuvOption.AskReasoningEffort";

// Each reader and writer takes the preferences it works on; the forms
// without them work on the process's preferences.

// A stored "environment" reads as the hosted service.
KivoConnection connection(const Preferences& preferences);
void setConnection(Preferences& preferences, KivoConnection connection);
std::optional<std::string> hostedModelID(const Preferences& preferences);
AIReasoningEffort reasoningEffort(const Preferences& preferences);
AIModel directModel(const Preferences& preferences);
std::optional<AIModel> storedDynamicDirectModel(const Preferences& preferences);
void setDirectModel(Preferences& preferences, const AIModel& model);

KivoConnection connection();
void setConnection(KivoConnection connection);
// Trimmed; none when absent or blank.
std::optional<std::string> hostedModelID();
// Low unless one of the exact raw values is stored.
AIReasoningEffort reasoningEffort();
// The catalogue model of the stored id, or the stored record when its id
// matches, else the catalogue's "openai/gpt-5.6-luna".
AIModel directModel();
std::optional<AIModel> storedDynamicDirectModel();
// Stores the id, and the whole record for a model outside the catalogue.
void setDirectModel(const AIModel& model);
// The key of the direct model's provider, with the personal-key connection
// only; the keychain is not read otherwise.
std::optional<std::string> directAPIKey();
bool hasDirectKivoAccess();

} // namespace KivoPreferences

} // namespace orvane
