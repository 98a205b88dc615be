export interface Shape {
  readonly kind: string;
  area(): number;
}

export class Circle implements Shape {
  readonly kind = 'circle';
  constructor(private readonly radius: number) {}
  area(): number {
    return Math.PI * this.radius ** 2;
  }
}

export class Rectangle implements Shape {
  readonly kind = 'rectangle';
  constructor(
    private readonly width: number,
    private readonly height: number,
  ) {}
  area(): number {
    return this.width * this.height;
  }
}
