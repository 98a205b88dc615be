// src/shapes.ts
var Circle = class {
  constructor(radius) {
    this.radius = radius;
  }
  radius;
  kind = "circle";
  area() {
    return Math.PI * this.radius ** 2;
  }
};
var Rectangle = class {
  constructor(width, height) {
    this.width = width;
    this.height = height;
  }
  width;
  height;
  kind = "rectangle";
  area() {
    return this.width * this.height;
  }
};

// src/main.ts
var describe = async (shapes) => shapes.map((shape) => `${shape.kind}: ${shape.area().toFixed(2)}`);
async function main() {
  const shapes = [new Circle(1.5), new Rectangle(2, 3.25)];
  for (const line of await describe(shapes)) {
    console.log(line);
  }
}
void main();
