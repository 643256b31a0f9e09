#pragma once
// The publication state of one board's histograms: when they were last published, and the newest
// set not published yet.

#include "HovDevHists.h"

#include <QElapsedTimer>

#include <optional>

struct HovHistPublishStatus
{
    QElapsedTimer timer;                // started at the last publication; invalid before the first
    std::optional<HovDevHists> hists;   // empty after each publication
};
