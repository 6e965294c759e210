// SPDX-License-Identifier: GPL-3.0-or-later
// The memory pages of built-in resources handed back once they have been read.
#pragma once

#include <QStringList>

// The program's built-in pictures lie in its read-only data, which the system maps page by page
// as it is read (and the pages around each with it); once a picture has been decoded or copied,
// its pages only add to the program's resident memory. The whole pages of the resources at
// `paths` that are stored uncompressed in a read-only part of the program (or of a library) are
// given back, neighbours together in one request: the data stays readable, and a later read
// maps the same bytes again from the file. Anything else, such as a resource registered from
// memory, is left alone.
void GiveBackResourcePages(const QStringList& paths);
