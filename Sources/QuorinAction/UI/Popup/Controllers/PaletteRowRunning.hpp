#pragma once

namespace app {

/// The open palette's numbered rows, as the palette-row shortcuts reach them: the view that
/// hosts the palette answers for it. Main thread.
class PaletteRowRunning {
public:
    virtual ~PaletteRowRunning() = default;
    /// Runs row 1 to 9 of the palette on screen; false when no palette shows or no such row.
    virtual bool runPaletteRow(int row) = 0;
};

}  // namespace app
