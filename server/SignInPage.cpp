/*
 * Runs the browser side of signing in, from opening an attempt to handing out a session token.
 * makeIntent stores an attempt and returns the address of its page, show draws the form, and
 * submit cancels, creates an account or checks a password. A finished attempt is deleted and the
 * browser is sent back to the program with a one-time code or an error, and exchange then trades
 * the code for a token. The attempt's state value links the steps, and codes and tokens are handed
 * to storage as hashes.
 */
#include "SignInPage.h"

#include "CloudTokens.h"
#include "RequestChecks.h"

#include "models/Uuid.h"
#include "platform/GObjectRef.h"

#include <glib.h>

namespace orvane::cloud {

namespace {

// Both kinds of quotes are replaced as well, so the result fits inside a quoted attribute as well
// as between tags: a"b becomes a&quot;b. Bytes of multi-byte UTF-8 characters match no case and
// pass through unchanged.
std::string escapeHTML(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeQuery(const std::string& text) {
    // With no extra characters allowed and UTF-8 not kept, everything but letters, digits and - .
    // _ ~ is percent-encoded: "a b&c" becomes a%20b%26c, so a value cannot start a new parameter.
    GLibString escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
    return escaped.get();
}

std::string field(const std::map<std::string, std::string>& values, const char* name) {
    auto found = values.find(name);
    // A missing field and an empty one look the same to the callers, so a request without a state
    // is looked up as an empty one.
    return found == values.end() ? std::string() : found->second;
}

void pageHeaders(HttpReply& reply) {
    // The page runs no script, is never framed and posts only to itself; the
    // redirect at the end goes to the program's own scheme.
    reply.headers.emplace_back("Content-Security-Policy",
                               "default-src 'none'; style-src 'unsafe-inline'; "
                               "form-action 'self' orvane:; frame-ancestors 'none'");
    // Says the same as frame-ancestors above, for browsers that do not know that directive.
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    // The form holds the attempt's state and the typed name, which should not be kept in a cache
    // or shown again from one.
    reply.headers.emplace_back("Cache-Control", "no-store");
    // same-origin: the form post carries the page's Origin, which is checked;
    // the address with its state value never leaves for another site.
    reply.headers.emplace_back("Referrer-Policy", "same-origin");
}

// The title is escaped here but the content goes in as it is, because it is markup. Callers have
// to escape any outside text they put into it, as form and refusal do.
HttpReply page(int status, const std::string& title, const std::string& content) {
    std::string html = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>)" + escapeHTML(title) +
                       R"(</title>
<style>
body { font: 15px/1.4 system-ui, sans-serif; background: #f4f4f6; color: #1d1d1f; margin: 0; }
main { max-width: 360px; margin: 12vh auto; background: #fff; padding: 28px 32px; border-radius: 14px;
       box-shadow: 0 2px 12px rgba(0,0,0,.08); }
h1 { font-size: 20px; margin: 0 0 16px; }
label { display: block; margin: 12px 0 4px; font-weight: 600; }
input[type=text], input[type=password] { width: 100%; box-sizing: border-box; padding: 8px 10px;
       border: 1px solid #c7c7cc; border-radius: 8px; font: inherit; }
.buttons { display: flex; gap: 8px; margin-top: 20px; flex-wrap: wrap; }
button { font: inherit; padding: 8px 14px; border-radius: 8px; border: 1px solid #c7c7cc; background: #fff; }
button.primary { background: #0a66d8; color: #fff; border-color: #0a66d8; }
p.error { color: #b00020; }
@media (prefers-color-scheme: dark) {
  body { background: #1c1c1e; color: #f2f2f7; } main { background: #2c2c2e; }
  input[type=text], input[type=password], button { background: #3a3a3c; color: #f2f2f7; border-color: #48484a; }
  p.error { color: #ff6b6b; }
}
</style></head><body><main>
)" + content + "</main></body></html>\n";
    HttpReply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = std::move(html);
    // Set here so that each reply built by page carries the headers, the redirect of callback
    // included.
    pageHeaders(reply);
    return reply;
}

// The field the person types into next: after a wrong password, the
// password, so that typing it again does not go on the end of the name.
enum class Focus { name, password };

HttpReply form(const SignInIntentRecord& intent, const std::string& name, const std::string& error,
               Focus focus = Focus::name) {
    // At most one field may have autofocus, so one of these two is an empty string.
    const char* nameFocus = focus == Focus::name ? " autofocus" : "";
    const char* passwordFocus = focus == Focus::password ? " autofocus" : "";
    std::string content = "<h1>Sign in to Orvane</h1>\n";
    if (!error.empty())
        content += "<p class=\"error\" id=\"error\">" + escapeHTML(error) + "</p>\n";
    // The hidden state lets submit find the attempt again, and the pressed button's value chooses
    // the branch there. Sign In stands first because browsers use the first submit button when
    // Enter is pressed. The name is filled in again after an error, the password is not.
    content +=
        "<form method=\"post\" action=\"authorize\">\n"
        "<input type=\"hidden\" name=\"state\" value=\"" +
        escapeHTML(intent.state) +
        "\">\n"
        "<label for=\"name\">Account name</label>\n"
        "<input type=\"text\" id=\"name\" name=\"name\" autocomplete=\"username\"" +
        nameFocus + " value=\"" + escapeHTML(name) +
        "\">\n"
        "<label for=\"password\">Password</label>\n"
        "<input type=\"password\" id=\"password\" name=\"password\" autocomplete=\"current-password\"" +
        passwordFocus +
        ">\n"
        "<div class=\"buttons\">\n"
        "<button class=\"primary\" type=\"submit\" name=\"action\" value=\"sign-in\" id=\"sign-in\">"
        "Sign In</button>\n"
        "<button type=\"submit\" name=\"action\" value=\"create\" id=\"create\">Create Account</button>\n"
        "<button type=\"submit\" name=\"action\" value=\"cancel\" id=\"cancel\" formnovalidate>"
        "Cancel</button>\n"
        "</div></form>\n";
    return page(200, "Sign in to Orvane", content);
}

HttpReply expired() {
    // One answer for an unknown attempt, an elapsed one and one opened under another host, so the
    // page does not tell which it was.
    return page(410, "Sign-in expired",
                "<h1>This sign-in has expired</h1>\n<p>Start again from Orvane.</p>\n");
}

// Ends the attempt: the program's callback with a code or an error.
HttpReply callback(CloudStorage& storage, const SignInIntentRecord& intent, const std::string& parameter,
                   const std::string& value) {
    // Deleted before the redirect is built, so the same state cannot finish twice. The state is
    // read again below, so the caller's record has to outlive the stored one.
    storage.deleteIntent(intent.state);
    std::string location = std::string(SignInPage::callbackAddress) + "?" + parameter + "=" +
                           escapeQuery(value) + "&state=" + escapeQuery(intent.state);
    // Status 303 makes the browser follow with a GET, so the posted password is not sent on to the
    // callback address.
    HttpReply reply = page(303, "Returning to Orvane", "<h1>Returning to Orvane…</h1>\n");
    reply.headers.emplace_back("Location", location);
    return reply;
}

HttpReply issueCode(CloudStorage& storage, const SignInIntentRecord& intent, const std::string& userId,
                    const std::optional<std::string>& linkingTokenHash, UnixTime now) {
    std::string code = CloudTokens::newToken();
    // Storage gets the hash, and the code itself leaves in the redirect. It has to be stored
    // before callback answers, since the program may exchange it at once.
    storage.createCode(*CloudTokens::hash(code),
                       {userId, linkingTokenHash, now + SignInPage::codeLifetimeSeconds});
    return callback(storage, intent, "code", code);
}

bool validAccountName(const std::string& name) {
    // The length is in bytes, which equals characters here because the loop lets through ASCII
    // alone: 64 passes and 65 does not.
    if (name.empty() || name.size() > 64)
        return false;
    // Unsigned, so that bytes above 127 stay positive when compared and classified. The GLib test
    // does not depend on the locale, so accented letters are refused everywhere alike.
    for (unsigned char c : name)
        if (!(g_ascii_isalnum(c) || c == '.' || c == '_' || c == '-' || c == '@'))
            return false;
    return true;
}

// Takes as long as checking a real password, so that a wrong name and a wrong
// password cannot be told apart by the time they take.
void spendPasswordCheck(const std::string& password) {
    // Hashed once, on the first call, and kept for later ones. The result of the check below is
    // ignored, since the time it takes is the point.
    static const std::string decoy = CloudTokens::hashPassword("decoy password").value_or("");
    CloudTokens::verifyPassword(password, decoy);
}

} // namespace

// Trims spaces and tabs at the ends and lowers ASCII letters, so " Ann" and "ann" name the same
// account. Spaces inside stay and are refused later by validAccountName.
std::string normalizedAccountName(const std::string& name) {
    auto begin = name.find_first_not_of(" \t");
    // Needed for an empty or all-blank name, where substr would otherwise throw. Past this test
    // the search from the end is sure to find something too.
    if (begin == std::string::npos)
        return {};
    auto end = name.find_last_not_of(" \t");
    // For " Ann " begin is 1 and end is 3, so the length is 3 - 1 + 1 = 3.
    std::string trimmed = name.substr(begin, end - begin + 1);
    for (auto& c : trimmed)
        c = g_ascii_tolower(c);
    return trimmed;
}

HttpReply SignInPage::refusal(int status, const std::string& text) {
    // The service's own failure refuses nothing the person did.
    const std::string title = status >= 500 ? "Sign-in is not possible right now" : "Sign-in refused";
    // The title is one of the two fixed texts above and needs no escaping; the text comes from the
    // caller and gets it.
    return page(status, title, "<h1>" + title + "</h1>\n<p>" + escapeHTML(text) + "</p>\n");
}

HttpReply SignInPage::makeIntent(CloudStorage& storage, const std::string& origin, const std::string& host,
                                 const std::optional<std::string>& linkingTokenHash, UnixTime now) {
    // An attempt that links to a session starts only while that session is live. Without a token
    // hash the test is skipped and the attempt is a plain sign-in.
    if (linkingTokenHash && !storage.sessionUser(*linkingTokenHash, now))
        return HttpReply::error(401, "Your Orvane session has expired.");
    // The host is stored with the attempt, and show and submit refuse a request that arrives under
    // another one.
    SignInIntentRecord intent{CloudTokens::newToken(), linkingTokenHash, host, now + intentLifetimeSeconds,
                              0};
    storage.createIntent(intent);
    return HttpReply::json({{"url", origin + "/api/" + path + "?state=" + intent.state}});
}

HttpReply SignInPage::show(CloudStorage& storage, const std::map<std::string, std::string>& query,
                           const std::string& host, UnixTime now) {
    // Looks the attempt up without using a try or changing it, so the page can be loaded again
    // until it expires.
    auto intent = storage.intent(field(query, "state"));
    // An attempt ends at the very second of expiresAt, not one later; submit uses the same test.
    if (!intent || intent->expiresAt <= now || intent->host != host)
        return expired();
    return form(*intent, "", "");
}

HttpReply SignInPage::submit(CloudStorage& storage, const std::map<std::string, std::string>& form_,
                             const std::string& host, const std::string& origin, const std::string& ownOrigin,
                             UnixTime now) {
    auto intent = storage.intent(field(form_, "state"));
    if (!intent || intent->expiresAt <= now || intent->host != host)
        return expired();
    // Another site's page may not post into an attempt.
    if (!origin.empty() && origin != ownOrigin)
        return page(403, "Sign-in refused", "<h1>This sign-in was refused</h1>\n");

    std::string action = field(form_, "action");
    // Handled before the name and password are looked at, so an empty form can be cancelled too.
    if (action == "cancel")
        return callback(storage, *intent, "error", "access_denied");
    // The normalized name is used from here on, for creating, looking up and counting tries, so
    // that upper and lower case share one account and one count. A refused name is shown again as
    // it was typed.
    std::string name = normalizedAccountName(field(form_, "name"));
    std::string password = field(form_, "password");
    if (!validAccountName(name))
        return form(*intent, field(form_, "name"),
                    "An account name has up to 64 letters, digits and the characters . _ - @.");

    if (action == "create") {
        // Counted in bytes, and tested before the slow hash so that a short password costs
        // nothing.
        if (password.size() < 8)
            return form(*intent, name, "Choose a password of at least 8 characters.", Focus::password);
        std::optional<CloudUserRecord> linkingUser;
        // The session is looked up again because it may have ended since makeIntent checked it. If
        // it has, the account is made for a new user.
        if (intent->linkingTokenHash)
            linkingUser = storage.sessionUser(*intent->linkingTokenHash, now);
        // Linking is for an anonymous session; a linked one makes a new account.
        bool linking = linkingUser && linkingUser->isAnonymous;
        auto hash = CloudTokens::hashPassword(password);
        // Thrown rather than shown in the form, because the person can do nothing about it.
        if (!hash)
            throw std::runtime_error("cannot hash a password");
        // Linking gives the account the anonymous user's ID, so that user continues under the new
        // name; otherwise the account gets a fresh random one.
        std::string userId = linking ? linkingUser->id : Uuid::random().string();
        // Whether the name is free is decided by the insert itself, not by a lookup before it, so
        // two people who post the same name at once are told apart by storage.
        if (!storage.createAccount({name, *hash, userId, 0, 0},
                                   linking ? AccountOwner::existingUser : AccountOwner::newUser, now))
            return form(*intent, name, "That account name is taken. Sign in, or choose another name.");
        // The token hash goes along with the code only when linking; otherwise the new account has
        // nothing to do with the session that opened the page.
        return issueCode(storage, *intent, userId, linking ? intent->linkingTokenHash : std::nullopt, now);
    }

    // Each check holds a try of the attempt and of the account, taken before
    // the slow hash runs: however many posts arrive at once, on however many
    // services, no more passwords are checked than the tries allow.
    int attemptTry = storage.takeIntentTry(intent->state, triesPerIntent);
    // Zero means that no try is left. The attempt then ends without a password being checked.
    if (attemptTry == 0)
        return callback(storage, *intent, "error", "too_many_attempts");
    auto account = storage.account(name);
    // A try of the account is taken when the account exists; an unknown name goes on to the decoy
    // check. The attempt's own try is already spent by then, even if the account is locked.
    if (account && !storage.takeAccountTry(name, now, triesPerAccount, now + lockSeconds))
        return form(*intent, name, "Too many wrong passwords for this account. Try again in a few minutes.",
                    Focus::password);
    // The comma runs the decoy check for its time and then yields false. So right is true only
    // when account holds a value, which the use of account->userId at the end depends on.
    bool right = account ? CloudTokens::verifyPassword(password, account->passwordHash)
                         : (spendPasswordCheck(password), false);
    if (!right) {
        // The last allowed try still gets its password checked. If it is wrong, the attempt ends
        // here instead of showing a form that could not be used again.
        if (attemptTry >= triesPerIntent)
            return callback(storage, *intent, "error", "too_many_attempts");
        return form(*intent, name, "The account name or password is not right.", Focus::password);
    }
    // Wrong passwords before a right one no longer count, so a few typing errors now do not lock
    // the account later.
    storage.clearAccountTries(name);
    // From another user's session too (the anonymous one a second computer
    // starts with): the password was right, so the code is the account's,
    // and the person is not sent to a second page to type it again.
    return issueCode(storage, *intent, account->userId, std::nullopt, now);
}

HttpReply SignInPage::exchange(CloudStorage& storage, const std::string& body, UnixTime now) {
    // Used both for a body that is not JSON and for JSON without a code string, so the program
    // gets one message for either.
    const char* const noCode = "The request has no sign-in code.";
    auto parsed = RequestChecks::parse(body, noCode);
    if (!parsed)
        return parsed.error();
    const auto& request = *parsed;
    if (!request.is_object() || !request.contains("code") || !request["code"].is_string())
        return HttpReply::error(400, noCode);
    auto codeHash = CloudTokens::hash(request["code"].get<std::string>());
    std::string token = CloudTokens::newToken();
    // The token is made before the exchange so that its hash can be stored in the same call that
    // takes the code. A code that cannot be hashed is answered like one that storage refuses.
    auto userId = codeHash ? storage.exchangeCode(*codeHash, *CloudTokens::hash(token), now) : std::nullopt;
    if (!userId)
        return HttpReply::error(400, "This sign-in code is not valid any more. Sign in again.");
    auto reply = HttpReply::json({{"success", true}});
    // The token itself leaves in this header and not in the body; storage was given its hash, so
    // this reply is where the program has to pick it up.
    reply.headers.emplace_back("set-auth-token", token);
    return reply;
}

} // namespace orvane::cloud
