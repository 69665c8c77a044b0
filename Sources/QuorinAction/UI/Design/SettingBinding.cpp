#include "QuorinAction/UI/Design/SettingBinding.hpp"

// The signal side of every binding is compiled (and moc-processed) once, here.
