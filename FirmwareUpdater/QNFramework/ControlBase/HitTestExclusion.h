#pragma once
// Keeps controls out of the root window's hit tests for a scope, and lets them back in however
// the scope ends: a control left excluded could never be pointed at again.
#include <utility>
#include <vector>

#include "QNFramework/ControlBase/Control.h"

namespace QN {

class HitTestExclusion {
public:
    HitTestExclusion() = default;
    HitTestExclusion(const HitTestExclusion&) = delete;
    HitTestExclusion& operator=(const HitTestExclusion&) = delete;
    ~HitTestExclusion()
    {
        for (auto at = mExcluded.rbegin(); at != mExcluded.rend(); ++at)
            at->first->SetHitTestExcluded(at->second);
    }

    void Add(const RCPtr<LControl>& control)
    {
        if (!control)
            return;
        mExcluded.emplace_back(control, control->IsHitTestExcluded());
        control->SetHitTestExcluded(true);
    }

private:
    // Each control with the state it had before.
    std::vector<std::pair<RCPtr<LControl>, bool>> mExcluded;
};

}
