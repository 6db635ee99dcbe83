#pragma once
// Steps every animator once per frame, after the routines, in the order the animators were
// created. Animators on inactive objects and disabled animators do not advance.
#include <cstddef>
#include <vector>

namespace engine {

class Animator;

class AnimatorSystem {
public:
    AnimatorSystem();
    ~AnimatorSystem();
    AnimatorSystem(const AnimatorSystem&) = delete;
    AnimatorSystem& operator=(const AnimatorSystem&) = delete;

    static AnimatorSystem& Current();
    static bool Exists();

    void Step();
    size_t Count() const;

private:
    friend class Animator;
    void Add(Animator* animator);
    void Remove(Animator* animator);

    std::vector<Animator*> _animators; // creation order; removed ones are nulled, then compacted
    int _busy = 0;
    bool _hasRemoved = false;
};

} // namespace engine
