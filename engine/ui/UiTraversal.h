#pragma once
// The walk over one canvas's elements in drawing order (parents before children, siblings in
// order), carrying each element's place on screen and what its canvas groups add up to. The
// renderer draws in this order and the hit test looks at it backwards, so what is drawn on top
// is what the pointer hits.
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/ui/Affine2.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"

namespace engine {

struct UiNode {
    GameObject* object = nullptr;
    // nullptr for a plain object inside the canvas: it shares its parent's rectangle.
    RectTransform* rect = nullptr;
    // The element's own space (origin at its pivot) to screen pixels.
    Affine2 toScreen;
    Rect localRect;
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class UiTraversal {
public:
    // Calls visit(const UiNode&) for every element active in the hierarchy, the root included.
    template <class F>
    static void Walk(Canvas& canvas, F&& visit) {
        GameObject* root = canvas.gameObject();
        if (!root->activeInHierarchy()) return;
        float sf = canvas.ScaleFactor();
        UiNode node;
        node.object = root;
        node.rect = root->GetComponent<RectTransform>();
        Vec2 size = canvas.Size();
        Vec2 pivot = node.rect ? node.rect->pivot : Vec2{0.5f, 0.5f};
        node.localRect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
        node.toScreen = Affine2::Scale({sf, sf}) * Affine2::Translate(Vec2::Scale(size, pivot));
        ApplyGroups(node);
        VisitTree(node, visit);
    }

private:
    static void ApplyGroups(UiNode& node) {
        node.object->ForEachComponent<CanvasGroup>([&node](CanvasGroup* g) {
            if (!g->enabled()) return;
            if (g->ignoreParentGroups) {
                node.alpha = g->alpha;
                node.interactable = g->interactable;
                node.blocksRaycasts = g->blocksRaycasts;
            } else {
                node.alpha *= g->alpha;
                node.interactable = node.interactable && g->interactable;
                node.blocksRaycasts = node.blocksRaycasts && g->blocksRaycasts;
            }
        });
    }

    template <class F>
    static void VisitTree(const UiNode& node, F& visit) {
        visit(node);
        for (Transform* t : node.object->transform().children()) {
            GameObject* child = t->gameObject();
            if (!child->activeSelf()) continue;
            UiNode c;
            c.object = child;
            c.alpha = node.alpha;
            c.interactable = node.interactable;
            c.blocksRaycasts = node.blocksRaycasts;
            c.rect = child->GetComponent<RectTransform>();
            if (c.rect) {
                Vec2 parentSize{node.localRect.width, node.localRect.height};
                c.localRect = RectTransform::ChildRect(*c.rect, parentSize);
                Vec2 at = RectTransform::ChildPivotPosition(*c.rect, node.localRect);
                // Most elements are neither turned nor scaled: those factors (and the sine) are skipped.
                c.toScreen = node.toScreen * Affine2::Translate(at);
                if (const float turn = t->localRotation(); turn != 0.0f) c.toScreen = c.toScreen * Affine2::Rotate(turn);
                if (const Vec2 scale = t->localScale(); !(scale == Vec2{1.0f, 1.0f}))
                    c.toScreen = c.toScreen * Affine2::Scale(scale);
            } else {
                c.localRect = node.localRect;
                c.toScreen = node.toScreen;
            }
            ApplyGroups(c);
            VisitTree(c, visit);
        }
    }
};

} // namespace engine
