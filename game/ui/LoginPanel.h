#pragma once
// The account panel of the main menu: who is signed in, log in or register with an e-mail
// address and a password, or sign out back to the device's own account.
// While a request is out the form fades to a tenth and says what is happening ("Logging in...",
// "Registering..."); a success says "Successful" and the panel closes, a failure brings the form
// back with the server's message. The fields start from the remembered credentials.
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Object.h"

namespace engine {
class CanvasGroup;
class GameObject;
class Text;
class TextField;
} // namespace engine

namespace game {

class LoginPanel : public engine::Component {
public:
    static constexpr float FADE = 0.3f;
    static constexpr float BUSY_ALPHA = 0.1f;
    // A success shows this long before the panel closes.
    static constexpr float SUCCESS_SECONDS = 1.2f;
    static constexpr const char* LOGGING_IN = "Logging in...";
    static constexpr const char* REGISTERING = "Registering...";
    static constexpr const char* SUCCESSFUL = "Successful";
    static constexpr const char* NO_CLIENT = "The game cannot reach its server.";
    static constexpr const char* SIGNING_OUT = "Signing out...";
    static constexpr const char* UNENCRYPTED = "<color=#FF7878>This server is reached without encryption.</color>";
    // A server's message longer than this is cut, so that it stays inside the panel.
    static constexpr size_t MAX_MESSAGE = 120;
    static constexpr const char* OWN_ACCOUNT =
        "Log in to keep your progress on every device, or register a new account.";

    // The whole panel, shown and hidden.
    engine::Ref<engine::CanvasGroup> Panel;
    // The form that fades while a request is out.
    engine::Ref<engine::CanvasGroup> LoginPanelCanvas;
    engine::Ref<engine::TextField> EmailInput;
    engine::Ref<engine::TextField> PasswordInput;
    engine::Ref<engine::Text> ErrorMessage;
    engine::Ref<engine::Text> LoginRegisterText;
    // Who is signed in ("Signed in as …"), or the invitation to log in.
    engine::Ref<engine::Text> AccountText;
    // Shown only while an e-mail account is signed in.
    engine::Ref<engine::GameObject> SignOutButton;

    // A login or registration went through (the main menu asks for the war effort again).
    engine::Event<> LoggedIn;

    // Shows the panel with the fields filled from the remembered credentials.
    void Open();
    void Close();
    void Login();
    void Register();
    // Back to the device's own account.
    void SignOut();
    // The account line and the sign-out button, as the backend has it now.
    void ShowAccount();
    static std::string AccountLine(const std::string& signedInAs);
    // Progress on the panel: the form fades to a tenth while a text shows, and back without one.
    void ShowRegisterLoginText(const std::optional<std::string>& text);

    bool Busy() const { return _busy; }

private:
    void Send(bool registering);
    void Answered(const std::optional<std::string>& error);

    bool _busy = false;
};

} // namespace game
