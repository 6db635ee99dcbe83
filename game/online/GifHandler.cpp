/*
 * Takes the defeat clip from recording to a shared link. Recorded parts are collected and joined
 * into one clip, which a small player loops on the defeat panel, and taps on the share button
 * drive a state machine through export, upload and share. Export and upload are separate jobs that
 * Update polls each frame, starting a routine that leads to the next stage when one succeeds. The
 * widgets depend on whether the level is a quest, so they are picked before use. Jobs still
 * running when the scene goes are handed to a list that outlives it.
 */
#include "game/online/GifHandler.h"

#include <SDL.h>

#include <cmath>
#include <exception>
#include <stdexcept>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/Tweens.h"
#include "engine/device/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/progression/QuestHelper.h"
#include "game/ui/AudioManager.h"

namespace game {

namespace {

// Exports and uploads still under way when their scene went: they finish on their own and are
// let go here, so that leaving the panel never waits for the network.
struct Leftovers {
    std::vector<std::unique_ptr<GifExport>> exports;
    std::vector<std::unique_ptr<ClipUpload>> uploads;
    // Drops only finished jobs. An export's destructor joins its worker, so erasing a running one
    // would block here until the encoding ends.
    void Reap() {
        std::erase_if(exports, [](const auto& e) { return e->Finished(); });
        std::erase_if(uploads, [](const auto& u) { return u->Finished(); });
    }
};
// One list for the whole process. It is emptied only when the next GifHandler awakes, so a
// finished job may stay in it until then.
Leftovers& Orphans() {
    static Leftovers leftovers;
    return leftovers;
}

// Clamped, then rounded to the nearest whole number: 0.256 gives "26%".
std::string Percent(float progress) { return std::to_string(static_cast<int>(std::lround(std::clamp(progress, 0.0f, 1.0f) * 100.0f))) + "%"; }

void SetActive(engine::GameObject* obj, bool on) {
    if (obj) obj->SetActive(on);
}

} // namespace

// ---- ClipPlayer ----

void ClipPlayer::Play(std::shared_ptr<const engine::RecordedClip> clip) {
    // Throws for a missing or empty clip, and PlayDefeatClip turns that into its failure text.
    // Otherwise playback starts from the beginning and the first frame is shown at once, without
    // waiting for Update.
    if (!clip || clip->Frames.empty()) throw std::runtime_error("the clip has no frames");
    _clip = std::move(clip);
    _reader = std::make_unique<engine::ClipReader>(*_clip);
    _time = 0.0;
    _shown = 0;
    _loops = 0;
    ShowNext();
}

// With _clip null, Update does nothing until the next Play. The last picture stays on the image.
void ClipPlayer::Stop() {
    _clip = nullptr;
    _reader.reset();
}

void ClipPlayer::ShowNext() {
    if (!_reader->Next()) {
        // The end: from the start again.
        _reader->Rewind();
        // Counts completed runs through the clip.
        ++_loops;
        // If even the first frame cannot be read after rewinding, playback ends here. Stop resets
        // _reader, so the function must return before using it again.
        if (!_reader->Next()) {
            Stop();
            return;
        }
    }
    _shown = _reader->Index() + 1;
    engine::Image* image = gameObject()->GetComponent<engine::Image>();
    engine::ScreenRecorder* recorder = engine::ScreenRecorder::Active();
    // Without an image or an active recorder nothing is drawn, but the clip position has already
    // moved on, so playback keeps its time.
    if (!image || !recorder) return;
    // One sprite is created and refilled for every frame instead of making a new one each time.
    if (!_sprite) _sprite = std::make_shared<engine::Sprite>();
    recorder->ShowFrame(*_sprite, _reader->Pixels(), _clip->Width, _clip->Height);
    if (_sprite->texture) {
        image->sprite = _sprite;
        image->color = engine::Color::White();
    }
}

void ClipPlayer::Update() {
    if (!_clip) return;
    // Unscaled time, so the clip keeps running when the game's time scale is changed or set to 0.
    _time += static_cast<double>(engine::Time::unscaledDeltaTime);
    const double interval = 1.0 / static_cast<double>(std::max(1, _clip->Fps));
    // A long frame shows the frame that is due, not every one in between.
    int steps = 0;
    // ShowNext may stop playback, so _clip is tested again each round. At 15 fps a pause of 0.15 s
    // makes two steps and keeps about 0.017 s for the next Update.
    while (_clip && _time >= interval && steps < 4) {
        _time -= interval;
        ShowNext();
        ++steps;
    }
    // After four steps the remaining backlog is dropped. A stall of 0.5 s at 15 fps would leave
    // about 0.23 s, and the clip goes on from where it is instead of racing to catch up.
    if (_time >= interval) _time = 0.0;
}

// ---- ShareSheet ----

ShareSheet::Opener& ShareSheet::Current() {
    // Returned by reference, so assigning to Current() replaces how links are handed over. The
    // default puts the link on the clipboard.
    static Opener opener = [](const std::string& link) {
        // Without a desktop session there is no clipboard to hand the link to.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
        // SDL returns 0 on success, so this is true when the clipboard took the link.
        return SDL_SetClipboardText(link.c_str()) == 0;
    };
    return opener;
}

// An empty opener counts as a failure. The caller answers false by showing the link on the panel.
bool ShareSheet::Share(const std::string& link) {
    const Opener& opener = Current();
    return opener && opener(link);
}

// ---- GifHandler ----

void GifHandler::Awake() {
    // Also lets go of jobs left by earlier scenes that have finished meanwhile. A Recorder that is
    // already set is kept, and the active one is only the default.
    Instance = this;
    Orphans().Reap();
    if (!Recorder) Recorder = engine::ScreenRecorder::Active();
    // A recording left running by the scene before belongs to it.
    if (Recorder && Recorder->IsRecording())
        if (auto stale = Recorder->Stop()) stale->Dispose();
}

// PlayDefeatClip enables the share button again once there is a clip to share.
void GifHandler::Start() {
    PickWidgets();
    SetActive(CancelBtn.Get(), false);
    SetActive(OpenLinkBtn.Get(), false);
    // Nothing to share until the clip plays.
    for (engine::Button* b : {ShareDeathBtn.Get(), QuestShareDeathButton.Get()})
        if (b) b->interactable = false;
    SetActive(ShareBtn.Get(), false);
}

void GifHandler::PickWidgets() {
    // The level (a quest's or the endless run's) is known once the board is built.
    bool quest = false;
    // A level that cannot be determined yet makes IsQuest throw and is treated as an endless run.
    // PlayDefeatClip picks again, so the early choice made in Start is not final.
    try {
        quest = QuestHelper::IsQuest();
    } catch (const std::exception&) {
    }
    if (quest) {
        _playerToUse = QuestPlayer;
        _textToUse = QuestGeneratingDeathText;
        _buttonToUse = QuestShareDeathButton;
    } else {
        _playerToUse = Player;
        _textToUse = GeneratingDeathText;
        _buttonToUse = ShareDeathBtn;
    }
    _textObjectToUse = _textToUse ? _textToUse->gameObject() : nullptr;
    if (engine::GameObject* activity = ShareActivity.Get(); activity && _buttonToUse) {
        engine::Transform* panel = _buttonToUse->transform().parent();
        // Moves the activity display only when it sits under another panel, which lets this method
        // run repeatedly without disturbing the order of the children.
        if (panel && activity->transform().parent() != panel) {
            activity->transform().SetParent(panel, false);
            // Over the panel's card and title, under its buttons.
            activity->transform().SetSiblingIndex(2);
        }
    }
}

void GifHandler::OnDestroy() {
    // Cleared only if it still points here: another handler may have taken over Instance before
    // this one is destroyed.
    if (Instance.Get() == this) Instance = nullptr;
    // Moved out instead of destroyed, because destroying a running export would hold up the scene
    // change until its worker ends.
    if (_export) Orphans().exports.push_back(std::move(_export));
    if (_upload) Orphans().uploads.push_back(std::move(_upload));
    // Each clip has its own try, so one that fails to dispose does not keep the others from it.
    for (auto& clip : _clips) {
        try {
            clip->Dispose();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Clip tried to dispose but threw error: ") + e.what());
        }
    }
    _clips.clear();
    _frames.clear();
}

void GifHandler::StartRecording() {
    if (Recorder && !Recorder->IsRecording()) Recorder->Start();
}

// Adds the running recording to the collected parts. _clips and _frames are filled in the same
// order, which the removal of the oldest part relies on. Does nothing when no recording runs.
void GifHandler::StopRecording() {
    if (!Recorder || !Recorder->IsRecording()) return;
    std::shared_ptr<engine::RecordedClip> clip = Recorder->Stop();
    if (!clip) return;
    _clips.push_back(clip);
    _frames.insert(_frames.end(), clip->Frames.begin(), clip->Frames.end());
    // The first part sets size and frame rate for the joined clip, and later parts are added under
    // the same values.
    if (_width == 0) {
        _width = clip->Width;
        _height = clip->Height;
        _fps = clip->Fps;
    }
    if (static_cast<int>(_clips.size()) > MAX_CLIPS) {
        std::shared_ptr<engine::RecordedClip> oldest = _clips.front();
        // The oldest part's frames lie at the front of _frames, so if it had 30 frames the first
        // 30 entries go. The min keeps the range inside the list.
        _frames.erase(_frames.begin(), _frames.begin() + static_cast<std::ptrdiff_t>(std::min(oldest->Frames.size(), _frames.size())));
        _clips.erase(_clips.begin());
        try {
            oldest->Dispose();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Clip tried to dispose but threw error: ") + e.what());
        }
    }
}

// Returns null when nothing was collected. The frame list is copied, so recordings added or
// dropped later do not alter a clip that is being played or exported.
std::shared_ptr<engine::RecordedClip> GifHandler::BuildClip() const {
    if (_frames.empty() || _width == 0) return nullptr;
    auto clip = std::make_shared<engine::RecordedClip>();
    clip->Width = _width;
    clip->Height = _height;
    clip->Fps = _fps;
    clip->Frames = _frames;
    return clip;
}

// Puts the failure text in place of the player. It leaves _state alone, so the caller decides what
// the next tap does.
void GifHandler::FailedGenerating() {
    if (engine::Text* text = _textToUse.Get()) text->text = "Failed generating clip";
    SetActive(_textObjectToUse.Get(), true);
    if (ClipPlayer* player = _playerToUse.Get()) {
        player->Stop();
        player->gameObject()->SetActive(false);
    }
}

// The order matters: the widgets must suit the level, and the running recording has to be stopped
// before BuildClip or its frames would be missing. Every failure inside ends in the same text on
// the panel.
void GifHandler::PlayDefeatClip() {
    try {
        PickWidgets();
        StopRecording();
        _clip = BuildClip();
        if (!_clip) throw std::runtime_error("nothing was recorded");
        ClipPlayer* player = _playerToUse.Get();
        if (!player) throw std::runtime_error("the panel has no clip player");
        SetActive(_textObjectToUse.Get(), false);
        player->gameObject()->SetActive(true);
        player->Play(_clip);
        if (engine::Button* share = _buttonToUse.Get()) share->interactable = true;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("The defeat clip could not be built: ") + e.what());
        FailedGenerating();
    }
}

void GifHandler::ShareDeathClick() {
    // A new tap takes back an earlier Cancel, so an export still running will go on to the upload
    // after all.
    Canceled = false;
    try {
        // Each state maps a tap to the next step. While a job runs, the false argument only shows
        // its texts again. FinishedExporting is where a cancelled run rests, and from there a tap
        // uploads the finished file.
        switch (_state) {
        case GifState::Idle: BeginExport(true); break;
        case GifState::Exporting: BeginExport(false); break;
        case GifState::FinishedExporting: Upload(true); break;
        case GifState::Uploading: Upload(false); break;
        case GifState::Finished: Share(); break;
        // _exported tells which stage failed: without it the export is repeated, with it only the
        // upload, using the file already written.
        case GifState::Failed:
            if (!_exported) {
                BeginExport(true);
            } else if (_uploaded) {
                SetActivity("Something went wrong...");
                SetProgress("");
            } else {
                Upload(true);
            }
            break;
        }
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("The defeat clip could not be shared: ") + e.what());
        FailedGenerating();
    }
}

// Only sets a flag. The export runs to its end and keeps its file, and ExportCompleted then skips
// the upload.
void GifHandler::Cancel() { Canceled = true; }

void GifHandler::OpenLink() {
    // The path is empty until an upload has succeeded. It holds the link the host returned.
    if (_uploadingPath.empty()) return;
    if (engine::Device::OpenLink(_uploadingPath)) return;
    SetActive(OpenLinkBtn.Get(), false);
    ShowFallback();
}

// Also switches the text object on, which SetProgress does not do for its own.
void GifHandler::SetActivity(const std::string& text) {
    if (engine::Text* t = ActivityText.Get()) {
        t->text = text;
        t->gameObject()->SetActive(true);
    }
}

void GifHandler::SetProgress(const std::string& text) {
    if (engine::Text* t = ActivityTextProgress.Get()) t->text = text;
}

// Progress becomes the opacity of the glow: invisible at 0, full at 1.
void GifHandler::SetGlow(float progress) {
    if (engine::Image* glow = Glow.Get()) {
        engine::Color c = WhiteColor;
        c.a = std::clamp(progress, 0.0f, 1.0f);
        glow->color = c;
    }
}

void GifHandler::BeginExport(bool startExport) {
    _state = GifState::Exporting;
    SetActivity("Exporting Gif...");
    SetProgress("0%");
    SetActive(CancelBtn.Get(), true);
    // One export at a time: a tap while one runs only shows its texts again.
    if (!startExport || _export) return;
    // Reached only when a new export is to start. ShareDeathClick catches the exception and shows
    // the failure text.
    if (!_clip) throw std::runtime_error("there is no clip to export");
    std::filesystem::path folder = ExportFolder.empty() ? engine::Device::DataFolder() / "clips" : ExportFolder;
    std::filesystem::create_directories(folder);
    // The file name is fixed, so a later export replaces the earlier file. Only the quality is
    // given here, and dithering and speed keep their defaults of 0.5 and 8. The worker starts with
    // the construction.
    _export = std::make_unique<GifExport>(_clip, folder / (std::string(FILE_NAME) + ".gif"), GifOptions{EXPORT_QUALITY});
    ++_exportsStarted;
}

void GifHandler::Upload(bool startUpload) {
    _state = GifState::Uploading;
    SetActive(CancelBtn.Get(), false);
    if (ClipPlayer* player = _playerToUse.Get()) player->gameObject()->SetActive(false);
    if (engine::Text* text = _textToUse.Get()) text->text = "Share complete";
    SetActive(_textObjectToUse.Get(), true);
    SetActivity("Uploading Gif...");
    // One upload at a time. A tap during an upload gets this far, having only refreshed the panel.
    if (!startUpload || _upload) return;
    _upload = std::make_unique<ClipUpload>(ClipHosting::Current(), _exportedPath);
    ++_uploadsStarted;
}

// Called when the upload completes and again for each tap in the Finished state, so the link can
// be shared more than once.
void GifHandler::Share() {
    if (ShareSheet::Share(_uploadingPath)) {
        SetActive(OpenLinkBtn.Get(), true);
        return;
    }
    ShowFallback();
}

void GifHandler::ShowFallback() {
    if (engine::Text* text = _textToUse.Get()) {
        text->text = "Failed sharing. You can manually share via: <color=#FFD916>" + _uploadingPath;
        text->fontSize = FALLBACK_FONT_SIZE;
    }
    SetActive(_textObjectToUse.Get(), true);
    if (ClipPlayer* player = _playerToUse.Get()) player->gameObject()->SetActive(false);
}

// The state is set before the pause so that a tap during it finds FinishedExporting and can start
// the upload itself.
engine::Routine GifHandler::ExportCompleted() {
    _state = GifState::FinishedExporting;
    _exported = true;
    SetProgress("DONE!");
    SetActive(CancelBtn.Get(), false);
    co_await engine::Wait{EXPORT_DONE_PAUSE};
    // A tap in the pause may have started the upload already.
    if (!Canceled && _state == GifState::FinishedExporting) Upload(true);
}

// The state becomes Finished before the pause, so a tap on the first button during it shares the
// link again instead of uploading twice.
engine::Routine GifHandler::UploadCompleted() {
    _state = GifState::Finished;
    _uploaded = true;
    SetProgress("DONE!");
    Share();
    SetActivity("Sharing...");
    if (engine::Text* t = ActivityTextProgress.Get()) t->gameObject()->SetActive(true);
    co_await engine::Wait{SHARE_BUTTON_PAUSE};
    // It takes the first share button's place.
    if (engine::Button* first = _buttonToUse.Get()) first->gameObject()->SetActive(false);
    SetActive(ShareBtn.Get(), true);
}

void GifHandler::Update() {
    if (_export) {
        const float p = _export->Progress();
        if (!_export->Finished()) {
            SetProgress(Percent(p));
            SetGlow(p);
        } else {
            // The failure and the path are copied out first, since reset destroys the job. The
            // worker has already set its end, so the join inside is brief. _export must be empty
            // before BeginExport can start another.
            const std::string failure = _export->Failure();
            _exportedPath = _export->File();
            _export.reset();
            if (failure.empty()) {
                SetGlow(1.0f);
                StartRoutine(ExportCompleted());
            } else {
                // The next tap exports again.
                engine::Log::Warning("The defeat clip could not be exported: " + failure);
                _state = GifState::Failed;
                _exportedPath.clear();
                FailedGenerating();
            }
        }
    }
    if (_upload) {
        const float p = _upload->Progress();
        if (!_upload->Finished()) {
            SetProgress(Percent(p));
            SetGlow(p);
        } else {
            // Result and link are read before the job is released. Upload returns early while
            // _upload is set, so the reset is also what allows another attempt.
            const std::string failure = _upload->Failure();
            const std::string link = _upload->Link();
            _upload.reset();
            if (failure.empty()) {
                _uploadingPath = link;
                SetGlow(1.0f);
                StartRoutine(UploadCompleted());
            } else {
                engine::Log::Warning("The defeat clip could not be uploaded: " + failure);
                // _exported stays true here, so the next tap uploads the same file again without a
                // new export.
                _state = GifState::Failed;
                SetProgress("Failed uploading gif :(");
            }
        }
    }
}

void GifHandler::Expand() {
    ClipPlayer* player = _playerToUse.Get();
    if (!player) return;
    // Flipped at the tap, not when the tween ends, so a second tap during the animation turns it
    // back.
    _expanded = !_expanded;
    if (AudioManager* audio = AudioManager::Instance) {
        if (_expanded) {
            audio->PlayPopupEnabledAudio();
        } else {
            audio->PlayPopupDisabledAudio();
        }
    }
    engine::Tweens::DOScale(player->transform(), _expanded ? EXPAND_SCALE : 1.0f, EXPAND_SECONDS).SetTarget(player);
}

} // namespace game
