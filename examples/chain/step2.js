var __defProp = Object.defineProperty;
var __getOwnPropNames = Object.getOwnPropertyNames;
var __pow = Math.pow;
var __defNormalProp = (obj, key, value) => key in obj ? __defProp(obj, key, { enumerable: true, configurable: true, writable: true, value }) : obj[key] = value;
var __commonJS = (cb, mod) => function __require() {
  try {
    return mod || (0, cb[__getOwnPropNames(cb)[0]])((mod = { exports: {} }).exports, mod), mod.exports;
  } catch (e) {
    throw mod = 0, e;
  }
};
var __publicField = (obj, key, value) => __defNormalProp(obj, typeof key !== "symbol" ? key + "" : key, value);
var __async = (__this, __arguments, generator) => {
  return new Promise((resolve, reject) => {
    var fulfilled = (value) => {
      try {
        step(generator.next(value));
      } catch (e) {
        reject(e);
      }
    };
    var rejected = (value) => {
      try {
        step(generator.throw(value));
      } catch (e) {
        reject(e);
      }
    };
    var step = (x) => x.done ? resolve(x.value) : Promise.resolve(x.value).then(fulfilled, rejected);
    step((generator = generator.apply(__this, __arguments)).next());
  });
};
var require_step1 = __commonJS({
  "step1.js"(exports) {
    var Circle = class {
      constructor(radius) {
        __publicField(this, "radius");
        __publicField(this, "kind", "circle");
        this.radius = radius;
      }
      area() {
        return Math.PI * __pow(this.radius, 2);
      }
    };
    var Rectangle = class {
      constructor(width, height) {
        __publicField(this, "width");
        __publicField(this, "height");
        __publicField(this, "kind", "rectangle");
        this.width = width;
        this.height = height;
      }
      area() {
        return this.width * this.height;
      }
    };
    var describe = (shapes) => __async(null, null, function* () {
      return shapes.map((shape) => `${shape.kind}: ${shape.area().toFixed(2)}`);
    });
    function main() {
      return __async(this, null, function* () {
        const shapes = [new Circle(1.5), new Rectangle(2, 3.25)];
        for (const line of yield describe(shapes)) {
          console.log(line);
        }
      });
    }
    void main();
  }
});
export default require_step1();
