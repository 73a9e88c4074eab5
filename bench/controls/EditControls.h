#pragma once
// The editing controls' part of the controls benchmark: the text box and the combo box.
// `measurer` measures the text, as the application's renderer does; `allocations` reads the
// program's count of C++ allocations.
#include "QNFramework/Renderer/MeasurementRenderer.h"

void RunEditControlBenches(int count, long (*allocations)(), const QN::RCPtr<QN::LMeasurementRenderer>& measurer);
