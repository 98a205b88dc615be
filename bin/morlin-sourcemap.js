#!/usr/bin/env node
'use strict';
// The morlin-sourcemap command; its commands are in lib/cli/.
require('../lib/cli/main.js').run(process.argv.slice(2));
