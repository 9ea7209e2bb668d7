// The headless key script: tokens become the messages a real window gets, and the dialogs' answers.
#pragma once

// Queues the script's messages and answers on the headless backend, after checking every token.
// Returns 1 on success; 0 for an unknown token (nothing queued), whose text is copied into badToken
// (at least 64 characters).
int queueScript(const char* script, char* badToken);
// The set-1 scan code of a key name (case-insensitive for letters), or -1.
int scanCodeOfKeyName(const char* name);
