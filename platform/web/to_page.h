// What a module gives the page: a function the page calls by the name given.
#pragma once

#define DIDI_TO_PAGE(name) extern "C" __attribute__((export_name(#name)))
