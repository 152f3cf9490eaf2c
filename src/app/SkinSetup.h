#pragma once

// The skin source of the window toolkit: the archive built into the program when there is
// one, else the folder "zel2.0skin/" beside the program. Nothing is reported when the archive
// is missing.
void SetUpSkin();
