// What a shared library of ours offers the others. The libraries build with
// hidden visibility, so a class or function that another library, a program
// or a test uses says so here; everything else stays inside its library.
#pragma once

#define VANDRA_EXPORT __attribute__((visibility("default")))
