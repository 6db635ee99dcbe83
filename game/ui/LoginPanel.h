#pragma once
// The account panel of the main menu: log in or register with an e-mail address and a password.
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

    // The whole panel, shown and hidden.
    engine::Ref<engine::CanvasGroup> Panel;
    // The form that fades while a request is out.
    engine::Ref<engine::CanvasGroup> LoginPanelCanvas;
    engine::Ref<engine::TextField> EmailInput;
    engine::Ref<engine::TextField> PasswordInput;
    engine::Ref<engine::Text> ErrorMessage;
    engine::Ref<engine::Text> LoginRegisterText;

    // A login or registration went through (the main menu asks for the war effort again).
    engine::Event<> LoggedIn;

    // Shows the panel with the fields filled from the remembered credentials.
    void Open();
    void Close();
    void Login();
    void Register();
    // Progress on the panel: the form fades to a tenth while a text shows, and back without one.
    void ShowRegisterLoginText(const std::optional<std::string>& text);

    bool Busy() const { return _busy; }

private:
    void Send(bool registering);
    void Answered(const std::optional<std::string>& error);

    bool _busy = false;
};

} // namespace game
