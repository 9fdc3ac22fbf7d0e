// Enumerations shared across the library.
#pragma once

enum TAppLanguage { lanEnglish, lanNorwegian };

enum TAppStatusbar { stbRecord, stbText };
