// SPDX-License-Identifier: GPL-3.0-or-later
// The memory pages of a built-in resource handed back once it has been read.
#pragma once

#include <QByteArrayView>
#include <QString>

// The program's built-in pictures lie in its read-only data, which the system maps page by page
// as it is read; once a picture has been decoded or copied, its pages only add to the
// program's resident memory. The whole pages within `data` are given back: the data stays
// readable, and a later read maps the same bytes again from the program file.
void GiveBackResourcePages(QByteArrayView data);

// The same for the resource at `path` when it is stored uncompressed in the program; nothing
// for anything else.
void GiveBackResourcePages(const QString& path);
