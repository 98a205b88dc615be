// The ES module entry: the same function as the CommonJS one.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const remapping = require('./index.js');

export default remapping;
