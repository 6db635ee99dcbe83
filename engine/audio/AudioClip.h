#pragma once
// A named buffer of PCM samples, interleaved floats in [-1, 1].
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;

    // Length in seconds.
    float length() const {
        return sampleRate > 0 && channels > 0
                   ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate * channels)
                   : 0.0f;
    }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

} // namespace engine
