/*
 * Creates one object in a fresh harness, steps one frame and checks that it is active.
 */
#include <gtest/gtest.h>
#include "engine/GameObject.h"
#include "tests/support/Harness.h"
TEST(Smoke, Builds) { valkyn::test::Harness h; auto* g = engine::GameObject::Create("a"); h.Step(); EXPECT_TRUE(g->activeInHierarchy()); }
