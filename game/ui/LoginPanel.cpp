/*
 * Runs the account panel's requests, one at a time: login and registration share one send path,
 * sign-out has its own, and both end in the same answer handler. The busy flag is set just before
 * the backend is called and cleared by the answer, and while it is set further requests return at
 * once. Callbacks hold a reference to the panel and check it first, because the panel may be gone
 * when the answer comes. An answer without an error means success.
 */
#include "game/ui/LoginPanel.h"

#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/TweenManager.h"
#include "engine/Tweens.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/online/BackendHelper.h"
#include "game/ui/ToggleBoolAnimator.h"

namespace game {

void LoginPanel::Open() {
    // The protected store is read off the main thread: the fields are filled as soon as it is.
    engine::Ref<LoginPanel> self = this;
    BackendHelper::GetCredentials([self](std::pair<std::string, std::string> remembered) {
        LoginPanel* panel = self.Get();
        // Credentials that arrive while a request is out are dropped, so they don't replace what
        // the player typed.
        if (!panel || panel->_busy) return;
        if (engine::TextField* field = panel->EmailInput.Get()) field->SetText(remembered.first);
        if (engine::TextField* field = panel->PasswordInput.Get()) field->SetText(remembered.second);
    });
    // Reopened during a request, the panel keeps its progress text and faded form.
    if (!_busy) ShowRegisterLoginText(std::nullopt);
    ShowAccount();
    ToggleBoolAnimator::FadePanel(Panel.Get(), true, ToggleBoolAnimator::PANEL_FADE);
}

std::string LoginPanel::AccountLine(const std::string& signedInAs) {
    if (signedInAs.empty()) return OWN_ACCOUNT;
    return "Signed in as " + signedInAs + ". Sign out to play on this device's own account.";
}

void LoginPanel::ShowAccount() {
    const std::string& who = BackendHelper::SignedInAs();
    if (engine::Text* line = AccountText.Get())
        line->text = AccountLine(who) + (BackendHelper::InsecureServer ? std::string(" ") + UNENCRYPTED : std::string());
    if (engine::GameObject* button = SignOutButton.Get()) button->SetActive(!who.empty());
}

void LoginPanel::SignOut() {
    if (_busy) return;
    BackendHelper* backend = BackendHelper::Instance.Get();
    ShowRegisterLoginText(SIGNING_OUT);
    if (!backend) {
        Answered(std::string(NO_CLIENT));
        return;
    }
    _busy = true;
    engine::Ref<LoginPanel> self = this;
    backend->SignOut([self](std::optional<std::string> error) {
        if (LoginPanel* panel = self.Get()) panel->Answered(error);
    });
}

void LoginPanel::Close() {
    if (engine::TextField* field = engine::TextField::Focused()) field->Blur();
    ToggleBoolAnimator::FadePanel(Panel.Get(), false, ToggleBoolAnimator::PANEL_FADE);
}

void LoginPanel::Login() { Send(false); }

void LoginPanel::Register() { Send(true); }

void LoginPanel::Send(bool registering) {
    if (_busy) return;
    // A missing field counts as empty text; nothing is validated before the backend gets it.
    const std::string email = EmailInput ? EmailInput->text() : std::string();
    const std::string password = PasswordInput ? PasswordInput->text() : std::string();
    ShowRegisterLoginText(registering ? REGISTERING : LOGGING_IN);
    BackendHelper* backend = BackendHelper::Instance.Get();
    if (!backend) {
        Answered(std::string(NO_CLIENT));
        return;
    }
    _busy = true;
    engine::Ref<LoginPanel> self = this;
    auto done = [self](std::optional<std::string> error) {
        if (LoginPanel* panel = self.Get()) panel->Answered(error);
    };
    if (registering) backend->Register(email, password, done);
    else backend->Login(email, password, done);
}

void LoginPanel::Answered(const std::optional<std::string>& error) {
    _busy = false;
    if (error) {
        // Must come before the message is set, since this call also clears the error text.
        ShowRegisterLoginText(std::nullopt);
        // The server's words, kept to what fits the panel.
        std::string shown = *error;
        // Sizes are in bytes. A 200-byte message is cut at 117, plus three dots makes 120; if byte
        // 117 continues a two-byte character, the cut moves back to 116.
        if (shown.size() > MAX_MESSAGE) {
            size_t cut = MAX_MESSAGE - 3;
            // Never inside a character.
            while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
            shown = shown.substr(0, cut) + "...";
        }
        if (engine::Text* message = ErrorMessage.Get()) message->text = shown;
        return;
    }
    ShowAccount();
    // Written directly, not through ShowRegisterLoginText, so the form stays faded and locked
    // while the success shows.
    if (engine::Text* text = LoginRegisterText.Get()) {
        text->text = SUCCESSFUL;
        text->gameObject()->SetActive(true);
    }
    // Sign-out ends here too, so listeners also hear of the return to the device's own account.
    LoggedIn.Invoke();
    engine::WaitAndExecute(this, SUCCESS_SECONDS, [this] {
        Close();
        ShowRegisterLoginText(std::nullopt);
    });
}

void LoginPanel::ShowRegisterLoginText(const std::optional<std::string>& text) {
    if (engine::Text* message = ErrorMessage.Get()) message->text.clear();
    if (engine::CanvasGroup* form = LoginPanelCanvas.Get()) {
        // Ends a fade still running on the form, so that two fades don't pull its alpha in
        // different directions.
        if (engine::TweenManager::Exists()) engine::TweenManager::Current().Kill(form);
        engine::Tweens::DOFade(*form, text ? BUSY_ALPHA : 1.0f, FADE);
        // Nothing on the faded form can be pressed or typed into until the answer.
        form->interactable = !text;
    }
    if (engine::Text* progress = LoginRegisterText.Get()) {
        progress->text = text.value_or("");
        progress->gameObject()->SetActive(text.has_value());
    }
}

} // namespace game
