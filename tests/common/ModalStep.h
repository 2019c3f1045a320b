#pragma once
// Runs a step once the technology dialog, opened modally by the test's next call, is up; a dialog the
// step leaves open is a failure and is closed, so that the modal call returns.

#include "technology/frmTechData.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

inline void WhenTechDataUp(std::function<void(frmTechData*)> step, int tries = 50)
{
    QTimer::singleShot(0, [step, tries] {
        frmTechData* w = frmTechData::Loaded();
        if ((!w || !w->isVisible()) && tries > 0) {
            WhenTechDataUp(step, tries - 1);
            return;
        }
        ASSERT_NE(w, nullptr);
        step(w);
        if (w->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            w->HideWith(QStringLiteral("2"));
        }
    });
}
