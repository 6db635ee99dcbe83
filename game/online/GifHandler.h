#pragma once
// The defeat clip: a rolling recording of the last three turn cycles (one clip per cycle, from
// the hero's action to the next hero turn), played in a loop on the defeat panel, and the share
// button's way from the clip to a GIF file, its upload to the clip hosting and the share sheet.
// Everything here runs on the main thread; the export and the upload run on workers of their own
// and are looked at every frame.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/render/ScreenRecorder.h"
#include "game/misc/Session.h"
#include "game/online/ClipUploader.h"
#include "game/online/GifExporter.h"

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
}

namespace game {

enum class GifState { Idle = 0, Exporting = 1, FinishedExporting = 2, Uploading = 3, Finished = 4, Failed = 5 };

// Plays a clip in an image of the panel, in a loop, at the clip's frame rate.
class ClipPlayer : public engine::Component {
public:
    void Play(std::shared_ptr<const engine::RecordedClip> clip);
    void Stop();
    bool Playing() const { return _clip != nullptr; }
    // The frame on show (0 before the first), and how often the clip has started over.
    size_t ShownFrame() const { return _shown; }
    int Loops() const { return _loops; }

protected:
    void Update() override;

private:
    void ShowNext();

    std::shared_ptr<const engine::RecordedClip> _clip;
    std::unique_ptr<engine::ClipReader> _reader;
    std::shared_ptr<engine::Sprite> _sprite;
    double _time = 0.0;
    size_t _shown = 0;
    int _loops = 0;
};

// The desktop's share sheet: the link goes to the clipboard and a small sheet offers to open it
// in the browser. Returns false when the link could not be handed over.
class ShareSheet {
public:
    using Opener = std::function<bool(const std::string& link)>;
    // Replaced by tests and by runs without a desktop.
    static Opener& Current();
    static bool Share(const std::string& link);
};

class GifHandler : public engine::Component {
public:
    static constexpr const char* FILE_NAME = "valkyn-death";
    static constexpr int EXPORT_QUALITY = 70;
    static constexpr int MAX_CLIPS = 3;
    static constexpr float EXPORT_DONE_PAUSE = 0.2f;
    static constexpr float SHARE_BUTTON_PAUSE = 0.3f;
    static constexpr float EXPAND_SCALE = 3.0f;
    static constexpr float EXPAND_SECONDS = 0.5f;
    static constexpr float FALLBACK_FONT_SIZE = 25.0f;

    static inline SessionState<engine::Ref<GifHandler>> Instance{"GifHandler::Instance"};

    // The panel's widgets; the ones in use are picked when the scene starts.
    engine::Ref<ClipPlayer> Player;
    engine::Ref<engine::Text> GeneratingDeathText;
    engine::Ref<engine::Button> ShareDeathBtn;
    engine::Ref<ClipPlayer> QuestPlayer;
    engine::Ref<engine::Text> QuestGeneratingDeathText;
    engine::Ref<engine::Button> QuestShareDeathButton;
    engine::Ref<engine::Text> ActivityText;
    engine::Ref<engine::Text> ActivityTextProgress;
    engine::Ref<engine::Image> Glow;
    engine::Color WhiteColor = engine::Color::White();
    engine::Ref<engine::GameObject> ShareBtn;
    // The share texts, glow and buttons, moved onto the defeat panel in use.
    engine::Ref<engine::GameObject> ShareActivity;
    // The panel's cancel control, shown while the clip is exported.
    engine::Ref<engine::GameObject> CancelBtn;
    // The share sheet's offer to open the copied link in the browser.
    engine::Ref<engine::GameObject> OpenLinkBtn;
    // The recorder of the frame loop; none when nothing is drawn (the bots' runs).
    engine::ScreenRecorder* Recorder = nullptr;
    // Where the GIF goes (the data folder's "clips" when not set).
    std::filesystem::path ExportFolder;
    // Stop after the export instead of uploading.
    bool Canceled = false;

    void StartRecording();
    void StopRecording();
    void PlayDefeatClip();
    void ShareDeathClick();
    void Expand();
    void Cancel();
    // Opens the uploaded clip's page through the device's link service.
    void OpenLink();

    // For tests and tools.
    GifState State() const { return _state; }
    const std::vector<std::shared_ptr<engine::RecordedClip>>& Clips() const { return _clips; }
    const std::vector<std::shared_ptr<const engine::PackedFrame>>& Frames() const { return _frames; }
    std::shared_ptr<const engine::RecordedClip> Clip() const { return _clip; }
    bool Exported() const { return _exported; }
    const std::filesystem::path& ExportedPath() const { return _exportedPath; }
    bool Uploaded() const { return _uploaded; }
    const std::string& UploadedLink() const { return _uploadingPath; }
    bool Expanded() const { return _expanded; }
    // How many exports and uploads were started in this scene.
    int ExportsStarted() const { return _exportsStarted; }
    int UploadsStarted() const { return _uploadsStarted; }
    // The clip of the frames held now, as PlayDefeatClip builds it (none without frames).
    std::shared_ptr<engine::RecordedClip> BuildClip() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PickWidgets();
    void BeginExport(bool startExport);
    void Upload(bool startUpload);
    void Share();
    void ShowFallback();
    void FailedGenerating();
    void SetActivity(const std::string& text);
    void SetProgress(const std::string& text);
    void SetGlow(float progress);
    engine::Routine ExportCompleted();
    engine::Routine UploadCompleted();

    std::vector<std::shared_ptr<engine::RecordedClip>> _clips;
    std::vector<std::shared_ptr<const engine::PackedFrame>> _frames;
    int _width = 0, _height = 0, _fps = 0;
    std::shared_ptr<engine::RecordedClip> _clip;
    GifState _state = GifState::Idle;
    bool _exported = false;
    std::filesystem::path _exportedPath;
    bool _uploaded = false;
    std::string _uploadingPath;
    bool _expanded = false;
    engine::Ref<ClipPlayer> _playerToUse;
    engine::Ref<engine::GameObject> _textObjectToUse;
    engine::Ref<engine::Text> _textToUse;
    engine::Ref<engine::Button> _buttonToUse;

    std::unique_ptr<GifExport> _export;
    std::unique_ptr<ClipUpload> _upload;
    int _exportsStarted = 0, _uploadsStarted = 0;
};

} // namespace game
