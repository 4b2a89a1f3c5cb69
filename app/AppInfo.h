/*
 * Declares the function that returns the client's fixed version number.
 */
#pragma once
int ClientVersion();
