// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive tools see of the platform's controls: roles, a press action, point lookups.
#pragma once

// Makes Qt's accessibility ask the platform first for its picture layers, forms and panels,
// and for the button rows of dialogs. Installed once; later calls do nothing.
void InstallAccessibleControls();
