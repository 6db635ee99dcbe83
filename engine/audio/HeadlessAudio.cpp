/*
 * Logs each request with both clocks and keeps, apart from the log, an entry for each source whose
 * own clip was started, from which IsPlaying works out its answer by time alone. One-shots are
 * logged but get no such entry, so they don't make a source count as playing.
 */
#include <algorithm>

#include "engine/Time.h"
#include "engine/audio/AudioBackend.h"

namespace engine {

void HeadlessAudio::PlayOneShot(uint64_t source, const AudioClipPtr& clip, float volume) {
    _records.push_back({Record::Action::OneShot, Time::time, Time::realtimeSinceStartup, source,
                        clip ? clip->name : std::string(), volume, false});
}

void HeadlessAudio::Play(uint64_t source, const AudioClipPtr& clip, float volume, bool loop) {
    _records.push_back({Record::Action::Play, Time::time, Time::realtimeSinceStartup, source,
                        clip ? clip->name : std::string(), volume, loop});
    // Dropping the old entry first keeps at most one per source, which IsPlaying relies on when it
    // answers from the first match. A null clip leaves the source with none.
    std::erase_if(_playing, [source](const Playing& p) { return p.source == source; });
    if (clip) _playing.push_back({source, Time::realtimeSinceStartup, clip->length(), loop});
}

void HeadlessAudio::Stop(uint64_t source) {
    _records.push_back({Record::Action::Stop, Time::time, Time::realtimeSinceStartup, source, {}, 0.0f, false});
    std::erase_if(_playing, [source](const Playing& p) { return p.source == source; });
}

void HeadlessAudio::SetVolume(uint64_t source, float volume) {
    _records.push_back({Record::Action::Volume, Time::time, Time::realtimeSinceStartup, source, {}, volume, false});
}

bool HeadlessAudio::IsPlaying(uint64_t source) {
    // A finished clip keeps its entry and is judged by the unscaled clock: started at 10 s with a
    // length of 2.5 s, it plays until 12.5 s.
    for (const Playing& p : _playing)
        if (p.source == source) return p.loop || Time::realtimeSinceStartup < p.started + p.length;
    return false;
}

std::vector<std::string> HeadlessAudio::PlayedClips() const {
    std::vector<std::string> names;
    for (const Record& r : _records)
        if (r.action == Record::Action::OneShot || r.action == Record::Action::Play) names.push_back(r.clip);
    return names;
}

} // namespace engine
